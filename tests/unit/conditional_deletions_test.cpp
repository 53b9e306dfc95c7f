// Conditional deletions: the date values, the conditions on a file's date and
// size, the phase and restart flags, and the lines that report them.
#include <gtest/gtest.h>

#include <string>

#include "test_strings.h"
#include "package/settings.h"
#include "operations/conditional_deletions.h"

using vd::DateTime;
using vd::String;

namespace {

// Fixes the accepted grammar: a four-digit year, then month and day in one or two digits, with the
// same separator twice and blanks allowed around the whole. Leap years follow the Gregorian rule,
// so 2000 has a 29 February and 1900 has none.
TEST(DeletionDate, Forms) {
    struct {
        const char* text;
        bool ok;
        // An hour of -1 marks a date without a time of day. An unusable time such as 24:00 gives
        // the same result as no time at all and does not make the text fail.
        DateTime stamp;
    } cases[] = {
        {"2024-03-07", true, {2024, 3, 7, -1, 0, 0}},
        {"2024/3/7", true, {2024, 3, 7, -1, 0, 0}},
        {" 2024.03.07 ", true, {2024, 3, 7, -1, 0, 0}},
        {"2024-03-07 14:05", true, {2024, 3, 7, 14, 5, 0}},
        {"2024-03-07T14:05:09", true, {2024, 3, 7, 14, 5, 9}},
        {"2024-03-07  4:05:09", true, {2024, 3, 7, 4, 5, 9}},
        {"2024-02-29", true, {2024, 2, 29, -1, 0, 0}},
        {"2000-02-29", true, {2000, 2, 29, -1, 0, 0}},
        // No valid time of day: the date alone.
        {"2024-03-07 24:00", true, {2024, 3, 7, -1, 0, 0}},
        {"2024-03-07 12:60", true, {2024, 3, 7, -1, 0, 0}},
        {"2024-03-07 noon", true, {2024, 3, 7, -1, 0, 0}},
        {"2024-03-07 12:00:00 x", true, {2024, 3, 7, -1, 0, 0}},
        // No date.
        {"", false, {}},
        {"yesterday", false, {}},
        {"2023-02-29", false, {}},
        {"1900-02-29", false, {}},
        {"2024-13-01", false, {}},
        {"2024-00-10", false, {}},
        {"2024-04-31", false, {}},
        {"2024-03-32", false, {}},
        {"2024-03/07", false, {}},
        {"24-03-07", false, {}},
        {"07.03.2024", false, {}},
        {"2024-03-077", false, {}},
        {"2024-03-07x", false, {}},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so that a refused text is also shown to leave a stamp equal to a
        // default one, with no half-read year or month in it.
        DateTime stamp;
        EXPECT_EQ(vd::ParseDeletionDate(String(c.text), stamp), c.ok) << c.text;
        EXPECT_EQ(stamp, c.stamp) << c.text;
    }
}

// Condition 1 asks for the same date, 2 for a file dated at the value or later, 3 for one dated at
// the value or earlier. A time in the value makes the comparison finer: the file of 14:05:09 meets
// condition 3 for the bare date, but not for 14:00 on that day.
TEST(DeletionCondition, Dates) {
    const vd::DeletionCandidate file{{2024, 3, 7, 14, 5, 9}, 100};
    struct {
        int condition;
        const char* value;
        bool met;
    } cases[] = {
        {1, "2024-03-07", true}, // dates only: the time of day plays no part
        {1, "2024-03-08", false},
        {1, "2024-03-07 14:05:10", true}, // within two seconds, as file stamps
        {1, "2024-03-07 14:05:12", false},
        {2, "2024-03-07", true},
        {2, "2024-03-06", true},
        {2, "2024-03-08", false},
        {2, "2024-03-07 14:05:09", true},
        {2, "2024-03-07 14:06", false},
        {3, "2024-03-07", true},
        {3, "2024-03-08", true},
        {3, "2024-03-06", false},
        {3, "2024-03-07 14:00", false},
        {3, "2024-03-07 15:00", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a call that forgets to write its
        // result fails the row.
        bool met = !c.met;
        EXPECT_EQ(vd::TestDeletionCondition(c.condition, String(c.value), file, met), 0);
        EXPECT_EQ(met, c.met) << c.condition << " " << c.value;
    }
}

TEST(DeletionCondition, BadDateIsACorruptPackage) {
    const vd::DeletionCandidate file{{2024, 3, 7, 14, 5, 9}, 100};
    for (int condition : {1, 2, 3}) {
        // Set to true on purpose: an unreadable date has to clear it, so that a caller looking
        // only at met would not go on to delete the file.
        bool met = true;
        EXPECT_EQ(vd::TestDeletionCondition(condition, String("2024-02-30"), file, met),
                  vd::kErrorDeletionDate);
        EXPECT_FALSE(met);
        // An empty value is an error for the date conditions, not a condition left open. The size
        // conditions differ: there an empty value counts as 0.
        EXPECT_EQ(vd::TestDeletionCondition(condition, String(""), file, met), 65);
    }
    // Size conditions and the rest never read a date.
    bool met = false;
    // Only the return value matters here, since the text is no sensible size; met is checked after
    // condition 7, which holds for every file.
    EXPECT_EQ(vd::TestDeletionCondition(4, String("2024-02-30"), file, met), 0);
    EXPECT_EQ(vd::TestDeletionCondition(7, String("2024-02-30"), file, met), 0);
    EXPECT_TRUE(met);
}

// Condition 4 wants the exact size, 5 at least the value and 6 at most the value. Blanks around
// the number are ignored. The comparison is signed: with -1 taken as unsigned, condition 6 would
// wrongly hold for an empty file.
TEST(DeletionCondition, Sizes) {
    struct {
        int condition;
        const char* value;
        // Wider than the value on purpose. 2147483648 would turn negative in a signed 32-bit
        // number and fail condition 5, and 0x100000000 cut to 32 bits would be 0 and pass
        // condition 6 for the value 1.
        uint64_t size;
        bool met;
    } cases[] = {
        {4, "100", 100, true},
        {4, "100", 101, false},
        {4, " 0 ", 0, true},
        {5, "0", 0, true},
        {5, "0", 12345, true},
        {5, "100", 99, false},
        {5, "100", 100, true},
        {5, "-5", 0, true},
        {6, "0", 0, true},
        {6, "0", 1, false},
        {6, "100", 100, true},
        {6, "100", 101, false},
        {6, "-1", 0, false},
        {4, "", 0, true},
        {5, "2147483647", 2147483648u, true},
        {6, "2147483647", 2147483648u, false},
        // Beyond 32 bits the size is still compared whole.
        {5, "1", 0x100000000ull, true},
        {6, "1", 0x100000000ull, false},
    };
    for (const auto& c : cases) {
        const vd::DeletionCandidate file{{2024, 3, 7, 14, 5, 9}, c.size};
        bool met = !c.met;
        EXPECT_EQ(vd::TestDeletionCondition(c.condition, String(c.value), file, met), 0);
        EXPECT_EQ(met, c.met) << c.condition << " " << c.value << " " << c.size;
    }
}

// The value is neither a date nor a number, which shows that a condition outside 1 to 6 holds
// without its text being read.
TEST(DeletionCondition, OtherNumbersAlwaysHold) {
    const vd::DeletionCandidate file{{2024, 3, 7, 14, 5, 9}, 100};
    for (int condition : {0, 7, 255, -1}) {
        bool met = false;
        EXPECT_EQ(vd::TestDeletionCondition(condition, String("anything"), file, met), 0);
        EXPECT_TRUE(met) << condition;
    }
}

// The questions are independent of each other: flags of 0 belong to neither phase, yet
// DeletesAtOnce still says yes. A caller therefore has to ask DeletionAppliesTo first. Bit 0 rules
// out immediate deletion even when the other bits are set, as in 0xF.
TEST(DeletionFlags, PhaseAndRestart) {
    struct {
        uint8_t flags;
        bool installing, uninstalling, atOnce, restartIfFailed, restartAnyway;
    } cases[] = {
        {0x0, false, false, true, false, false},
        {vd::kDeleteDuringInstall, true, false, true, false, false},
        {vd::kDeleteDuringUninstall, false, true, true, false, false},
        {0xC, true, true, true, false, false},
        {vd::kDeleteAtRestartOnly | vd::kDeleteDuringInstall, true, false, false, true, true},
        {vd::kDeleteAtRestartWhenBusy | vd::kDeleteDuringUninstall, false, true, true, true, false},
        {0xF, true, true, false, true, true},
    };
    for (const auto& c : cases) {
        // The cast makes a failure print the flags as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(vd::DeletionAppliesTo(c.flags, true), c.installing) << int(c.flags);
        EXPECT_EQ(vd::DeletionAppliesTo(c.flags, false), c.uninstalling) << int(c.flags);
        EXPECT_EQ(vd::DeletesAtOnce(c.flags), c.atOnce) << int(c.flags);
        // Not deleted now: because of bit 0, or because the deletion failed.
        EXPECT_EQ(vd::SchedulesAtRestart(c.flags, false), c.restartIfFailed) << int(c.flags);
        // A file that went now is never scheduled.
        EXPECT_FALSE(vd::SchedulesAtRestart(c.flags, true)) << int(c.flags);
    }
}

// The accented letter becomes the two bytes C3 A9 in UTF-8, so a path forced through a narrow code
// page would show up.
TEST(DeletionLines, Texts) {
    const String path(u"C:\\App\\\u00e9.log");
    const String error(u"Access is denied.");
    EXPECT_EQ(Utf8(vd::DeletedFileLine(path)), "Deleted file: C:\\App\\\xC3\xA9.log\r\n");
    // With the restart-only flag no deletion was tried, so the error text is left out even though
    // it is passed in. The busy case below appends it, and the full stop then comes from the error
    // text itself, not from the line.
    EXPECT_EQ(Utf8(vd::DeletedAfterRestartLine(path, vd::kDeleteAtRestartOnly, error)),
              "File \"C:\\App\\\xC3\xA9.log\" will be deleted after rebooting.\r\n");
    EXPECT_EQ(Utf8(vd::DeletedAfterRestartLine(path, vd::kDeleteAtRestartWhenBusy, error)),
              "File \"C:\\App\\\xC3\xA9.log\" will be deleted after rebooting: Access is "
              "denied.\r\n");
    EXPECT_EQ(Utf8(vd::DeleteFailedLine(path, error)),
              "Failed to delete file \"C:\\App\\\xC3\xA9.log\": Access is denied.\r\n");
    EXPECT_EQ(Utf8(vd::RestartRegistrationFailedText(path, error)),
              "Failed to register \"C:\\App\\\xC3\xA9.log\" for deletion: Access is denied.\r\n");
}

} // namespace
