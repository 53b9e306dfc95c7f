/*
 * Answers what a deletion run asks about an entry: whether it belongs to the phase, whether a
 * found file meets its condition, and whether the file goes now or at the restart. Date values are
 * read from narrow text, strictly for the date and leniently for the time, and an hour of -1 marks
 * a stamp without a time. The functions share no state, and the report lines are only composed
 * here; the caller writes them.
 */
#include "operations/conditional_deletions.h"

#include "core/text.h"
#include "operations/files_rules.h"
#include "package/settings.h"

namespace vd {

namespace {

// minDigits to maxDigits decimal digits at `i`.
bool ReadNumber(const String& t, int32_t& i, int minDigits, int maxDigits, int32_t& value) {
    // Reading stops at maxDigits and leaves further digits to the caller: with at most 2, "123"
    // gives 12, and the "3" then fails the caller's check for a separator or the end. The position
    // stays advanced even on failure.
    value = 0;
    int digits = 0;
    for (; digits < maxDigits && IsDigit(t.Get(i)); digits++, i++)
        value = value * 10 + (t.Get(i) - '0');
    return digits >= minDigits;
}

bool IsLeapYear(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool IsRealDate(int32_t y, int32_t m, int32_t d) {
    static const int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be in range before it indexes kDays.
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    return d <= (m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1]);
}

bool ReadDate(const String& t, int32_t& i, DateTime& out) {
    int32_t y, m, d;
    if (!ReadNumber(t, i, 4, 4, y)) return false;
    // The first separator must come again after the month, so "2024-03/07" is refused.
    const char sep = t.Get(i);
    if (sep != '-' && sep != '/' && sep != '.') return false;
    i++;
    if (!ReadNumber(t, i, 1, 2, m) || t.Get(i++) != sep || !ReadNumber(t, i, 1, 2, d)) return false;
    if (!IsRealDate(y, m, d)) return false;
    out.year = y, out.month = m, out.day = d;
    return true;
}

// "HH:MM" or "HH:MM:SS" that runs to the end of the text.
bool ReadTime(const String& t, int32_t i, DateTime& out) {
    int32_t h, m, s = 0;
    if (!ReadNumber(t, i, 1, 2, h) || t.Get(i++) != ':' || !ReadNumber(t, i, 2, 2, m)) return false;
    // A second colon makes the seconds compulsory: "12:30" is a time, "12:30:" is not.
    if (t.Get(i) == ':' && !ReadNumber(t, ++i, 2, 2, s)) return false;
    if (i != t.Length() || h > 23 || m > 59 || s > 59) return false;
    out.hour = h, out.minute = m, out.second = s;
    return true;
}

// Brings a file's stamp to the form of a value without a time, so that 2024-03-07 15:20 counts as
// 2024-03-07.
DateTime DateOnly(const DateTime& t) {
    DateTime d = t;
    d.hour = -1;
    d.minute = d.second = 0;
    return d;
}

int CompareToValue(const DateTime& modified, const DateTime& value) {
    if (!value.HasTime()) return CompareStamps(DateOnly(modified), value);
    return CompareStamps(modified, value);
}

String Line(const char16_t* a, const String& path, const char16_t* b, const String& more,
            const char16_t* end) {
    String line;
    line.ConcatW(a, path.WStr(), b, more.WStr(), end, nullptr);
    return line;
}

} // namespace

bool ParseDeletionDate(const String& narrow, DateTime& out) {
    out = DateTime();
    String t(narrow);
    t.Trim(" \t\r\n");
    int32_t i = 0;
    if (!ReadDate(t, i, out)) {
        out = DateTime();
        return false;
    }
    if (i == t.Length()) return true;
    const char next = t.Get(i);
    if (next != ' ' && next != '\t' && next != 'T') {
        out = DateTime();
        return false;
    }
    for (i++; t.Get(i) == ' ' || t.Get(i) == '\t'; i++) {
    }
    // A bad time does not fail the call: "2024-03-07 25:00" is accepted and means the whole day.
    if (!ReadTime(t, i, out)) out.hour = -1, out.minute = out.second = 0;
    return true;
}

bool DeletionAppliesTo(uint8_t flags, bool installing) {
    return (flags & (installing ? kDeleteDuringInstall : kDeleteDuringUninstall)) != 0;
}

int TestDeletionCondition(int condition, const String& value, const DeletionCandidate& file,
                          bool& met) {
    met = false;
    if (condition >= 1 && condition <= 3) {
        DateTime stamp;
        if (!ParseDeletionDate(value, stamp)) return kErrorDeletionDate;
        const int c = CompareToValue(file.modified, stamp);
        // For the value "2024-03-07" a file modified that day at 23:00 gives c == 0 and so meets
        // all three conditions; with "2024-03-07 12:00" it is newer and meets only condition 2.
        met = condition == 1 ? c == 0 : condition == 2 ? c >= 0 : c <= 0;
        return 0;
    }
    if (condition >= 4 && condition <= 6) {
        String number(value);
        number.Trim(" \t");
        int32_t pos = 0;
        // An empty value counts as 0, so condition 4 then holds only for a file of 0 bytes. The
        // comparison is made in 64 bits, so the size of a file above 4 GB is not cut.
        const int64_t limit = number.IsEmpty() ? 0 : number.ParseInt(pos);
        const int64_t size = int64_t(file.size);
        met = condition == 4 ? size == limit : condition == 5 ? size >= limit : size <= limit;
        return 0;
    }
    met = true;
    return 0;
}

bool DeletesAtOnce(uint8_t flags) {
    return (flags & kDeleteAtRestartOnly) == 0;
}

bool SchedulesAtRestart(uint8_t flags, bool deletedNow) {
    // With neither bit set a failed deletion is final, and the caller reports it as such.
    return !deletedNow && (flags & (kDeleteAtRestartOnly | kDeleteAtRestartWhenBusy)) != 0;
}

String DeletedFileLine(const String& path) {
    return Line(u"Deleted file: ", path, u"", String(), u"\r\n");
}

String DeletedAfterRestartLine(const String& path, uint8_t flags, const String& error) {
    // With this bit no deletion was tried before, so there is no error text to show.
    if (flags & kDeleteAtRestartOnly)
        return Line(u"File \"", path, u"\" will be deleted after rebooting", String(), u".\r\n");
    return Line(u"File \"", path, u"\" will be deleted after rebooting: ", error, u"\r\n");
}

String DeleteFailedLine(const String& path, const String& error) {
    return Line(u"Failed to delete file \"", path, u"\": ", error, u"\r\n");
}

String RestartRegistrationFailedText(const String& path, const String& error) {
    return Line(u"Failed to register \"", path, u"\" for deletion: ", error, u"\r\n");
}

} // namespace vd
