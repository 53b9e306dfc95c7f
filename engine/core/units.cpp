// Byte sizes and durations in the texts dialogs and logs show.
#include "core/units.h"

namespace vd {
namespace {

// Only exactly 1 is singular; 0 gives "0 minutes".
const char* Plural(int64_t n) {
    return n == 1 ? "" : "s";
}

// "<a> <unitA>[s], <b> <unitB>[s]" or just the first part when `b` is dropped.
void TwoUnits(TextBuffer& out, int64_t a, const char* unitA, int64_t b, const char* unitB,
              bool pluralB, bool dropZero) {
    // With dropZero, two hours exactly reads "2 hours" instead of "2 hours, 0 minutes". The casts
    // give the variable arguments one fixed type whatever int64_t is on the platform.
    if (dropZero && b == 0) return out.Format("%I64d %s%s", (long long)a, unitA, Plural(a));
    out.Format("%I64d %s%s, %I64d %s%s", (long long)a, unitA, Plural(a), (long long)b, unitB,
               pluralB ? Plural(b) : "s");
}

} // namespace

void AppendByteSize(String& out, int64_t bytes) {
    // Each unit is 1024 times the one before. The unit is chosen from the exact count before
    // rounding: 1536 gives "1.50 KB", while 1048575 is still below a megabyte and gives "1024.00
    // KB".
    const int64_t kKB = 1024, kMB = kKB << 10, kGB = kMB << 10, kTB = kGB << 10;
    if (bytes < kKB) return out.AppendFormat("%I64d bytes", (long long)bytes);
    if (bytes < kMB) return out.AppendFormat("%.2f KB", double(bytes) / double(kKB));
    if (bytes < kGB) return out.AppendFormat("%.2f MB", double(bytes) / double(kMB));
    if (bytes < kTB) return out.AppendFormat("%.2f GB", double(bytes) / double(kGB));
    out.AppendFormat("%.2f TB", double(bytes) / double(kTB));
}

String FormatByteSize(int64_t bytes) {
    String s;
    AppendByteSize(s, bytes);
    return s;
}

// Picks the form by size: 1500 gives "1.5 seconds", and 100000 is the first value in two units, "1
// minute, 40 seconds".
void AppendDurationMs(TextBuffer& out, int64_t ms) {
    const int64_t kMinute = 60000, kHour = 60 * kMinute, kDay = 24 * kHour;
    if (ms < 1000) return out.Format("%I64d millisecond%s", (long long)ms, Plural(ms));
    if (ms < 100000) return out.Format("%.1f seconds", double(ms) / 1000.0);
    // The second unit is always written plural here.
    if (ms < kHour)
        return TwoUnits(out, ms / kMinute, "minute", ms / 1000 % 60, "second", false, false);
    // Anything below the second unit is cut off, not rounded: 3725000 ms gives "1 hour, 2 minutes"
    // and the last 5 seconds are lost.
    if (ms < kDay)
        return TwoUnits(out, ms / kHour, "hour", ms / kMinute % 60, "minute", false, false);
    TwoUnits(out, ms / kDay, "day", ms / kHour % 24, "hour", false, false);
}

// Whole seconds run up to 99, and 100 becomes "1 minute, 40 seconds". Unlike the millisecond form,
// the second unit follows its own number, so 61 minutes read "1 hour, 1 minute".
void AppendDurationSeconds(TextBuffer& out, int64_t seconds, int options) {
    bool drop = (options & kDropZeroRemainder) != 0;
    if (seconds <= 99) return out.Format("%I64d seconds", (long long)seconds);
    if (seconds < 3600)
        return TwoUnits(out, seconds / 60, "minute", seconds % 60, "second", true, drop);
    if (seconds < 86400)
        return TwoUnits(out, seconds / 3600, "hour", seconds / 60 % 60, "minute", true, drop);
    TwoUnits(out, seconds / 86400, "day", seconds / 3600 % 24, "hour", true, drop);
}

namespace {

// Lets both String forms share the TextBuffer code; options matter only when the value is in
// seconds.
String DurationString(int64_t value, bool seconds, int options) {
    char room[64]; // the longest duration text fits
    TextBuffer text(room, sizeof room);
    if (seconds)
        AppendDurationSeconds(text, value, options);
    else
        AppendDurationMs(text, value);
    return String(text.Text(), text.Length());
}

} // namespace

String FormatDurationMs(int64_t ms) {
    return DurationString(ms, false, 0);
}

String FormatDurationSeconds(int64_t seconds, int options) {
    return DurationString(seconds, true, options);
}

} // namespace vd
