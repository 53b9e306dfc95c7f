#pragma once
// Folders on disk: creation with parents, removal of one folder or a whole tree,
// the nearest existing ancestor, long and short names (Windows). Paths are
// String objects holding UTF-16 unless a name says otherwise; failures leave the
// Win32 last error.
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"

namespace vd {

// Creates the folder and every missing parent. True when the folder exists
// afterwards (the last error of the create call is kept). A blank path fails
// with ERROR_DIRECTORY; a missing drive root with ERROR_PATH_NOT_FOUND.
// made: when given, each level this call created is appended, outermost first.
bool CreateFolderWithParents(const String& path, Vector<String>* made = nullptr);

// RemoveFolder flag: leave "thumbs.db" and "desktop.ini" (otherwise deleted
// first, since the shell leaves them in folders that are otherwise empty).
constexpr uint32_t kKeepShellFiles = 0x1;
// Removes one empty folder. Paths of three characters or fewer fail with
// ERROR_BAD_PATHNAME; a missing folder gives ERROR_PATH_NOT_FOUND.
bool RemoveFolder(const String& path, uint32_t flags = 0);
// The path in the narrow text form; a text that does not convert gives
// ERROR_BAD_PATHNAME.
bool RemoveFolderNarrow(const String& path, uint32_t flags = 0);

// Removes the folder with everything in it; files go with DeleteFileWithOptions
// and `deleteFlags` (fileops.h; 0x400 also keeps our windows painting). Before
// anything is touched the path is checked: it must be a full path of a folder
// (ERROR_BAD_PATHNAME otherwise, ERROR_DIRECTORY for a file) that is neither a
// drive or share root nor one of the system's own folders or an ancestor of one
// (ERROR_ACCESS_DENIED). Links (junctions) inside are removed as links; what they
// point at is left alone. A missing folder counts as removed. Failures on the way
// are remembered and the rest is still removed.
bool RemoveFolderTree(const String& path, uint32_t deleteFlags = 0);
// The check above on its own: 0 when the tree may be removed, else the error.
uint32_t CheckRemovableTree(const String& path);

// The path itself when it is an existing folder, else its nearest existing
// ancestor; empty when there is none.
String NearestExistingFolder(const String& path);

// GetLongPathNameW / GetShortPathNameW; the input unchanged when they fail.
String LongPathName(const String& path);
String ShortPathName(const String& path);

} // namespace vd
