#pragma once
// Keeping the system's list of renames pending for the next restart
// (PendingFileRenameOperations: pairs of source and target, an empty target
// deleting the source) consistent with the files just installed or deleted:
// a pending move onto such a file would overwrite it at the restart, and a
// pending deletion of it would take it away. Portable: the list goes in and
// the cleaned list comes out; UTF-16 throughout.
#include "core/hashlist.h"
#include "core/string.h"
#include "core/typename.h"
#include "core/vector.h"

namespace vd {

// Lower-cased full paths, in the form RenameComparisonKey gives.
using PathSet = List<Bucket<String, bool>>;

// Every leading "\", "?" and "!" taken off ("\??\C:\x" and "!\??\C:\x" give "C:\x").
String StripRenamePrefix(const String& path);
// The form paths are compared in: prefixes stripped, lower-cased.
String RenameComparisonKey(const String& path);

struct RemovedRename {
    String source; // as the list held them
    String target;
    String logLine; // the installation logs it, CR LF ended
};

struct PendingRenameCleanup {
    // The list to write back (pairs; an odd list got an empty target).
    Vector<String> kept;
    Vector<RemovedRename> removed;
    // Sources of the moves removed, prefixes stripped: they go to the
    // Recycle Bin rather than being lost.
    Vector<String> recycle;
    // Only then is the list written back.
    bool Changed() const { return !removed.IsEmpty(); }
};

// A pending move whose target is in `files` goes, its source to the Recycle
// Bin; a pending deletion whose source is empty or in `files` goes. The rest
// stays in order.
PendingRenameCleanup CleanPendingRenameList(const Vector<String>& list, const PathSet& files);

// Windows: reads PendingFileRenameOperations of the Session Manager key (never
// created), cleans it against `files` and writes it back when it changed; the
// sources of removed moves go to the Recycle Bin. When `installing`, each
// removal goes to the install log, a blank line first.
void CleanPendingRenames(const PathSet& files, bool installing);

} // namespace vd

VD_TYPE_NAME(vd::RemovedRename, "struct RemovedRename")
