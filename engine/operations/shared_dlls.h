#pragma once
// Reference counts of shared files under HKLM\...\SharedDLLs: each shared file
// of the installation raises its count once; the shared-files value remembers
// which were counted, so the uninstaller can lower them again. The value
// rules are portable; the counting itself is Windows.
#include "core/string.h"
#include "core/typename.h"
#include "core/vector.h"

namespace vd {

// The entry between double quotes, as the shared-files value holds it.
String QuotedSharedEntry(const String& entry);
// Whether the value holds the quoted entry (paths compared without regard to
// case, since the counts are registry value names and those ignore it).
bool SharedFilesValueHas(const String& value, const String& quoted);
// Appends the quoted entry, after a ";" when the value is not empty.
void AppendToSharedFilesValue(String& value, const String& quoted);
// The path of a stored entry: the markers it may end with, in their order
// (0xA9, then a blank, then "^"), taken off.
String SharedEntryPath(const String& entry);

// One file of the shared-file list: its narrow path and its marker (0: none).
// Kept apart, so a path whose own last byte looks like a marker stays whole.
struct SharedFile {
    String path;
    char marker = 0;
    String Entry() const;
};

// For each file whose entry is not yet in `sharedFilesValue`: the count of its
// path raised by one and the entry added to the value. The key is opened,
// never created; without it `errors` (InstallErrors) says so and nothing
// changes (with no files to count it is not looked at). A value that starts
// with an earlier installation's entries does not count those again.
void RaiseSharedDllCounts(const Vector<SharedFile>& files, String& sharedFilesValue,
                          String& errors);

} // namespace vd

VD_TYPE_NAME(vd::SharedFile, "class SharedFile")
