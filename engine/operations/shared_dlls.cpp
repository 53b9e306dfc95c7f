/*
 * Builds, searches and takes apart the narrow shared-files value, a list of quoted entries
 * separated by ";".
 */
#include "operations/shared_dlls.h"

#include "operations/files_rules.h"

namespace vd {

String QuotedSharedEntry(const String& entry) {
    String quoted("\"");
    quoted.Append(entry);
    quoted.AppendChar('"');
    return quoted;
}

bool SharedFilesValueHas(const String& value, const String& quoted) {
    // The quotes are part of the text sought, so an entry "a.dll" is not found inside "data.dll".
    return value.Find(quoted.CStr(), 0, true) >= 0;
}

void AppendToSharedFilesValue(String& value, const String& quoted) {
    if (!value.IsEmpty()) value.AppendChar(';');
    value.Append(quoted);
}

String SharedEntryPath(const String& entry) {
    int32_t n = entry.Length();
    // Markers are taken off from the end inwards, the reverse of their stored order, and each at
    // most once.
    if (entry.Get(n - 1) == kComServerMarker) n--;
    if (entry.Get(n - 1) == kKeepMarker) n--;
    if (entry.Get(n - 1) == kTypeLibraryMarker) n--;
    return entry.Sub(0, n);
}

String SharedFile::Entry() const {
    String entry(path);
    if (marker) entry.AppendChar(marker);
    return entry;
}

} // namespace vd
