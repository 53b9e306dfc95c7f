#pragma once
// The rules of file installation that need no machine: stamp and version
// comparison, where a record goes, whether it may replace what is there and
// the log line that says so, and the entries it leaves in the lists of later
// operations. Paths here are UTF-16 unless a name says otherwise.
#include <stdint.h>

#include "core/string.h"
#include "package/date_time.h"
#include "package/file_record.h"

namespace vd {

// <0, 0, >0 as a is earlier than, equal to or later than b. A side without a
// date is later than one with a date; with equal (or no) dates the times
// decide the same way; times less than 2 seconds apart are equal.
int CompareStamps(const DateTime& a, const DateTime& b);
// "%d/%02d/%02d %02d:%02d:%02d".
String StampText(const DateTime& stamp);

// FILETIME values: 100 ns units since 1601-01-01, UTC.
DateTime StampFromFileTime(uint64_t fileTime);
// False when the stamp lacks its date or its time, or names no real moment
// from 1601 on (a month of 13, a day of 32, ...).
bool FileTimeFromStamp(const DateTime& stamp, uint64_t* fileTime);

// A file's "FileVersion" as the comparison reads it: commas become dots,
// blanks, tabs, CR and LF go.
String NormalizeFileVersion(const String& version);
// Has some character other than blanks, tabs, CR and LF.
bool HasNonBlank(const String& narrow);

enum class ReplacementRule { Always, Date, VersionThenDate };
ReplacementRule ReplacementRuleOf(FileKind kind);

// What is at the destination, as far as the rules need it.
struct ExistingFile {
    bool exists = false;
    bool stampKnown = false; // its last-write time could be read
    DateTime stamp;          // that time in UTC
    String version;          // UTF-8: its normalized FileVersion, empty when none
};

struct OverwriteDecision {
    bool write = false;
    // The record is kept out but the uninstaller must still know the file
    // (the removal record of a removable kind).
    bool recordRemoval = false;
    // The destination was found and compared.
    bool existed = false;
    String logLine; // UTF-16, CR LF ended; empty: nothing to log
};

// Steps of the overwrite mode, then the kind's replacement rule. `path` is the
// destination as the log shows it.
OverwriteDecision DecideOverwrite(const FileRecord& record, const String& path,
                                  const ExistingFile& existing);

// A destination override without a backslash renames the file: it becomes the
// name and the override is dropped.
void ApplyRenameOverride(String& name, String& destination);

// An override after variable expansion: a trailing pair of backslashes counts as
// one; relative paths are taken from `base`; an override ending in a backslash
// names the folder and the file keeps the last part of `name`.
String ResolveOverride(const String& expanded, const String& base, const String& name);

// The last part of a record name ("sub\file.txt" gives "file.txt").
String FileNamePart(const String& name);

// The folder of a file path, ending in a backslash.
String FolderWithBackslash(const String& path);
// Full paths compared without regard to case, each taken with a trailing backslash.
bool SameFolder(const String& a, const String& b);

// Whether a kind's files are reference-counted, and the marker their entry in
// the shared-file list carries (0: none).
bool IsCountedKind(FileKind kind);
char SharedFileMarker(FileKind kind, uint32_t flags);
constexpr char kComServerMarker = '^';
constexpr char kTypeLibraryMarker = char(0xA9);
constexpr char kKeepMarker = ' ';

// The font list entry of a Font record: its display name and its file name,
// each in double quotes and followed by a blank (both narrow).
void AppendFontEntry(String& list, const String& displayName, const String& fileName);

} // namespace vd
