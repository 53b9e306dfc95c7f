#pragma once
// Where the uninstaller climbs after removing something: the folders it tries
// to remove after a recorded folder or the Start-menu group (each only while
// empty), and the keys above the product's own registry key. Each walk is a
// bounded list of candidates; the machine side stops at the first one that
// cannot be removed. Portable; paths and keys are UTF-16.
#include "core/string.h"
#include "core/vector.h"

namespace vd {

constexpr int32_t kFolderWalkLimit = 50;
constexpr int32_t kStartMenuWalkLimit = 20;
constexpr int32_t kMachineKeyWalkLimit = 20;
// In every user's hive the walk goes up while the key path keeps this many
// characters, which keeps "Software" itself out.
constexpr int32_t kUserKeyWalkMinLength = 10;

// Full paths, without regard to case, a trailing backslash ignored.
bool SameFullPath(const String& a, const String& b);

// `folder`, then its parents, at most kFolderWalkLimit, ending before the
// installation folder (which only the self-removal or the whole-tree removal
// takes) and before a drive root.
Vector<String> FolderWalk(const String& folder, const String& installDir);
// The Start-menu group, then its parents, at most kStartMenuWalkLimit, ending
// before a drive root.
Vector<String> StartMenuWalk(const String& group);

// The product key below "Software\" (removed with everything below it) and
// the keys above it, innermost first, that go only when empty.
struct ProductKeyWalk {
    String tree;
    Vector<String> emptyParents;
};
// Empty (no tree) when the name is empty once blanks and backslashes are
// trimmed, so that "Software" itself is never taken whole.
ProductKeyWalk MachineProductKeyWalk(const String& productRegistry);
ProductKeyWalk UserProductKeyWalk(const String& productRegistry);

} // namespace vd
