/*
 * Decides whether a package file may replace the one at its destination, and works out names,
 * folders and list entries without touching the disk. DecideOverwrite applies the record's
 * overwrite mode first; unless that settles the matter, the file kind selects a comparison by
 * date, by version and then date, or none. The result carries the decision together with its log
 * line. Stamps are compared field by field, while the conversions to and from FILETIME go through
 * a day count. The functions share no state, so the caller supplies what it found on disk in an
 * ExistingFile.
 */
#include "operations/files_rules.h"

#include "core/paths.h"
#include "package/version_compare.h"

namespace vd {

namespace {

int Sign(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int64_t SecondsOfDay(const DateTime& t) {
    return int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from 1 March, so January and February belong to the year before and a leap
    // day falls at the year's end. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and
    // doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down to their
    // 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year. Day 0 gives era 4, doe 135080, yoe
// 369 and doy 306.
void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365; the last term keeps the
    // final day of an era in year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months run from 0 for March to 11 for February. With doy 306, mp is 10, which becomes
    // January, and the last line adds 1 to the year, giving 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    d = int32_t(doy - (153 * mp + 2) / 5 + 1);
    m = int32_t(mp < 10 ? mp + 3 : mp - 9);
    y = int32_t(yoe + era * 400 + (m <= 2));
}

bool IsLeapYear(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t DaysInMonth(int32_t y, int32_t m) {
    // The month indexes the table directly, so it must be 1 to 12; FileTimeFromStamp checks that
    // before it calls.
    static const int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

constexpr int64_t kDaysFrom1601To1970 = 134774;
constexpr int64_t kTicksPerSecond = 10000000;
// The last year a FILETIME can hold.
constexpr int32_t kLastFileTimeYear = 30827;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Since times one second apart count as equal, the result is no strict order: 0 equals 1 and 1
// equals 2, but 0 is earlier than 2. Don't sort with it.
int CompareStamps(const DateTime& a, const DateTime& b) {
    if (a.HasDate() && b.HasDate()) {
        if (a.year != b.year) return a.year < b.year ? -1 : 1;
        if (a.month != b.month) return a.month < b.month ? -1 : 1;
        if (a.day != b.day) return a.day < b.day ? -1 : 1;
    } else if (a.HasDate() != b.HasDate()) {
        // A missing date makes a record's stamp the later one, so a package file without a date is
        // not held back by a dated file on disk.
        return a.HasDate() ? -1 : 1;
    }
    if (a.HasTime() != b.HasTime()) return a.HasTime() ? -1 : 1;
    if (!a.HasTime()) return 0;
    const int64_t diff = SecondsOfDay(a) - SecondsOfDay(b);
    // The tolerance absorbs rounding such as FAT's two-second steps. It works within one day only:
    // 23:59:59 and 00:00:00 of the next day were already told apart by their dates.
    return diff > -2 && diff < 2 ? 0 : Sign(diff);
}

String StampText(const DateTime& t) {
    return String::Formatted("%d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                             t.minute, t.second);
}

// Fractions of a second are dropped, so a value converted here and back may come out smaller. 0
// gives 1601-01-01 00:00:00.
DateTime StampFromFileTime(uint64_t fileTime) {
    const int64_t seconds = int64_t(fileTime / kTicksPerSecond);
    DateTime t;
    CivilFromDays(seconds / 86400 - kDaysFrom1601To1970, t.year, t.month, t.day);
    const int64_t rest = seconds % 86400;
    t.hour = int32_t(rest / 3600);
    t.minute = int32_t(rest / 60 % 60);
    t.second = int32_t(rest % 60);
    return t;
}

// On false the output is left untouched. The month is checked before the day, because the day's
// limit is looked up by month.
bool FileTimeFromStamp(const DateTime& t, uint64_t* fileTime) {
    if (!t.HasDate() || !t.HasTime()) return false;
    if (t.year < 1601 || t.year > kLastFileTimeYear || t.month < 1 || t.month > 12) return false;
    if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return false;
    if (t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) return false;
    // 1970-01-01 00:00:00 gives 134774 days, or 11644473600 seconds, and so 116444736000000000
    // units.
    const int64_t days = DaysFromCivil(t.year, t.month, t.day) + kDaysFrom1601To1970;
    *fileTime = uint64_t(days * 86400 + SecondsOfDay(t)) * uint64_t(kTicksPerSecond);
    return true;
}

String NormalizeFileVersion(const String& version) {
    String out;
    for (int32_t i = 0; i < version.Length(); i++) {
        const char c = version.Get(i);
        if (IsBlank(c)) continue;
        out.AppendChar(c == ',' ? '.' : c);
    }
    return out;
}

bool HasNonBlank(const String& narrow) {
    for (int32_t i = 0; i < narrow.Length(); i++)
        if (!IsBlank(narrow.Get(i))) return true;
    return false;
}

// Kinds not listed here are replaced without looking at the existing file's date or version.
ReplacementRule ReplacementRuleOf(FileKind kind) {
    switch (kind) {
    case FileKind::Shared:
    case FileKind::Font:
        return ReplacementRule::Date;
    case FileKind::System:
    case FileKind::SystemComServer:
    case FileKind::SystemTypeLibrary:
    case FileKind::Versioned:
        return ReplacementRule::VersionThenDate;
    default:
        return ReplacementRule::Always;
    }
}

namespace {

// "<path><text>\r\n", where text may carry two "%s" filled with UTF-16 texts.
String PathLine(const String& path, const char16_t* text, const String& a = String(),
                const String& b = String()) {
    // The path is appended by itself and never becomes part of the format, so a "%" in a file name
    // stays as it is.
    String line(path);
    line.AppendFormatW(text, a.WStr(), b.WStr());
    line.AppendW(u"\r\n");
    return line;
}

// The line is passed by value and swapped into the decision, which saves a second copy of the
// text.
OverwriteDecision Keep(String line, bool recordRemoval, bool existed) {
    OverwriteDecision d;
    d.logLine.Swap(line);
    d.recordRemoval = recordRemoval;
    d.existed = existed;
    return d;
}

OverwriteDecision Write(String line, bool existed) {
    OverwriteDecision d;
    d.write = true;
    d.logLine.Swap(line);
    d.existed = existed;
    return d;
}

OverwriteDecision ByDate(const FileRecord& record, const String& path, const ExistingFile& e) {
    const DateTime& stamp = record.stamp;
    // The file is kept only when both stamps are usable and the existing one is not earlier; a
    // missing date or time on the record's side means replacement. Stamps one second apart count
    // as up to date.
    const bool outOfDate =
        !stamp.HasDate() || !stamp.HasTime() || !e.stampKnown || CompareStamps(e.stamp, stamp) < 0;
    if (!outOfDate) return Keep(PathLine(path, u" is up to date."), false, true);
    return Write(PathLine(path, u" is out of date and will be replaced."), true);
}

// Each comparison that can be made must favour the package. Version 2.0 over 1.5 passes the first
// test, but the file is still kept if its date is equal or later. A version missing on either side
// leaves the decision to the date.
OverwriteDecision ByVersionThenDate(const FileRecord& record, const String& path,
                                    const ExistingFile& e) {
    // Of the kinds that come here, only a Versioned file that is kept still asks for a removal
    // record.
    const bool versioned = record.Kind() == FileKind::Versioned;
    String reason;
    if (HasNonBlank(record.info) && HasNonBlank(e.version)) {
        const String mine = Utf16FromUtf8(record.info.CStr());
        const String theirs = Utf16FromUtf8(e.version.CStr());
        if (CompareVersions(record.info.CStr(), e.version.CStr()) <= 0)
            return Keep(
                PathLine(path, u" was not installed because its version (%s) is not newer than %s",
                         mine, theirs),
                versioned, true);
        reason.FormatW(u"its version (%s) is newer than %s", mine.WStr(), theirs.WStr());
    }
    if (e.stampKnown) {
        const String mine = Utf16FromUtf8(StampText(record.stamp).CStr());
        const String theirs = Utf16FromUtf8(StampText(e.stamp).CStr());
        if (CompareStamps(record.stamp, e.stamp) <= 0)
            return Keep(PathLine(path,
                                 u" was not installed because its date (%s) is not newer than %s.",
                                 mine, theirs),
                        versioned, true);
        if (!reason.IsEmpty()) reason.AppendW(u" and ");
        reason.AppendFormatW(u"its date (%s) is newer than %s", mine.WStr(), theirs.WStr());
    }
    // Neither versions nor dates could be compared, so nothing speaks for keeping the file.
    if (reason.IsEmpty())
        return Write(PathLine(path, u" is out of date and will be replaced."), true);
    String line(path);
    line.AppendW(u" needs replacement because ");
    line.Append(reason);
    line.AppendW(u"\r\n");
    return Write(line, true);
}

} // namespace

// A mode either ends the decision or breaks out to the kind's rule. OnlyIfExists, for example,
// still keeps an existing System file whose version is not older.
OverwriteDecision DecideOverwrite(const FileRecord& record, const String& path,
                                  const ExistingFile& e) {
    switch (record.Overwrite()) {
    case OverwriteMode::SkipAlways:
        // The default decision: nothing written, logged or recorded for removal.
        return OverwriteDecision();
    case OverwriteMode::OnlyIfExists:
        if (!e.exists)
            return Keep(PathLine(path, u" was not installed because it does not already exist."),
                        false, false);
        break;
    case OverwriteMode::NeverOverwrite:
        if (e.exists)
            return Keep(PathLine(path, u" was not installed because it already exists."), true,
                        false);
        break;
    case OverwriteMode::UnlessExistingNewer:
        // Without a known stamp on both sides this mode cannot hold the file back, and the kind's
        // rule decides.
        if (e.exists && e.stampKnown && record.stamp.HasDate() && record.stamp.HasTime() &&
            CompareStamps(e.stamp, record.stamp) > 0)
            return Keep(PathLine(path, u" was not installed because the existing file is newer."),
                        true, false);
        break;
    default:
        break;
    }
    if (!e.exists) return Write(String(), false);
    switch (ReplacementRuleOf(record.Kind())) {
    case ReplacementRule::Date:
        return ByDate(record, path, e);
    case ReplacementRule::VersionThenDate:
        return ByVersionThenDate(record, path, e);
    default:
        // Replaced without a comparison, so `existed` is false here as well.
        return Write(String(), false);
    }
}

void ApplyRenameOverride(String& name, String& destination) {
    // Only a backslash marks a folder here. Without one, "new.txt" takes the place of the record's
    // name, and the old name, swapped into `destination`, is cleared.
    if (destination.IsEmpty() || destination.FindCharW(u'\\') >= 0) return;
    name.Swap(destination);
    destination.Clear();
}

String FileNamePart(const String& name) {
    const int32_t cut = name.FindLastAnyW(u"\\/");
    return cut < 0 ? name : name.SubW(cut + 1);
}

// With base "C:\App" and name "sub\a.txt", the override "data\" gives "C:\App\data\a.txt".
String ResolveOverride(const String& expanded, const String& base, const String& name) {
    String text(expanded);
    // A variable that ends in a backslash, followed by one in the override, leaves such a pair;
    // one is cut so that the test for a folder below sees a normal ending.
    if (text.EndsWithW(u"\\\\")) text.SetLengthW(text.LengthW() - 1);
    String path;
    // Text that cannot be made absolute is used as it stands.
    if (!MakeAbsolutePathW(path, text, base, kAnyBase)) path = text;
    if (path.EndsWithW(u"\\")) path.Append(FileNamePart(name));
    return path;
}

String FolderWithBackslash(const String& path) {
    // A path without a backslash has no folder part and gives an empty string.
    const int32_t cut = path.FindLastCharW(u'\\');
    return cut < 0 ? String() : path.SubW(0, cut + 1);
}

bool SameFolder(const String& a, const String& b) {
    // Works on copies, so that "C:\App" and "c:\app\" match while the caller's strings stay
    // unchanged.
    String x(a), y(b);
    if (!x.EndsWithW(u"\\")) x.AppendCharW(u'\\');
    if (!y.EndsWithW(u"\\")) y.AppendCharW(u'\\');
    return x.EqualsNoCaseW(y.WStr());
}

bool IsCountedKind(FileKind kind) {
    return kind == FileKind::Shared || kind == FileKind::System ||
           kind == FileKind::SystemComServer || kind == FileKind::SystemTypeLibrary;
}

char SharedFileMarker(FileKind kind, uint32_t flags) {
    if (!IsCountedKind(kind)) return 0;
    // Tested before the COM server and type library kinds, so a never-remove file of those kinds
    // gets the keep marker instead of its own.
    if (kind == FileKind::System || (flags & kRecordNeverRemove)) return kKeepMarker;
    if (kind == FileKind::SystemComServer) return kComServerMarker;
    if (kind == FileKind::SystemTypeLibrary) return kTypeLibraryMarker;
    // A plain Shared file is counted but has no marker, so 0 does not tell whether a kind is
    // counted; IsCountedKind does.
    return 0;
}

// The closing blank separates this entry from the next, so entries can be appended one after
// another.
void AppendFontEntry(String& list, const String& displayName, const String& fileName) {
    list.AppendChar('"');
    list.Append(displayName);
    list.Append("\" \"");
    list.Append(fileName);
    list.Append("\" ");
}

} // namespace vd
