// Installing over an earlier installation: the dotted-version order, when the
// installed version must be removed first or may not be replaced, the case and
// its question, and the command that starts the old uninstaller.
#include <gtest/gtest.h>

#include <string>

#include "installer/existing_policy.h"
#include "package/version_compare.h"
#include "test_strings.h"

using vd::String;

namespace {

int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(CompareVersions, OrdersDottedVersions) {
    const std::string run300(300, '9');
    const std::string run300b = std::string(299, '9') + "8";
    const struct {
        std::string a, b;
        int order;
    } cases[] = {
        {"1.10", "1.9", 1},
        {"1.0", "1.0.0", -1},
        {"1.2", "1.2.0", -1},
        {"2.0b", "2.0a", 1},
        {"2.0a", "2.0", 1},
        {"2.0", "2.0", 0},
        {"", "", 0},
        {"", "0", -1},
        {".5", "0.5", 0},  // a leading dot stands for 0
        {"..5", "0.5", 0}, // only the first one does
        {"1-2", "1.2", 0}, // every other character only separates
        {"v1.2", "1.2v", 0},
        {"1a2", "1.2a", 0},    // a letter ends the number and stays the suffix
        {"1.2b.a", "1.2a", 0}, // a later letter replaces an earlier one
        {"3.0", "2.9", 1},
        {"2.10.1", "2.9.99", 1},
        {"01.002", "1.2", 0},
        // Long digit runs neither overflow nor stop the comparison: they saturate.
        {run300, run300b, 0},
        {run300 + ".1", run300 + ".2", -1},
        {"4294967296", "4294967295", 0},
        {"1." + run300, "1.4294967294", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(Sign(vd::CompareVersions(c.a.c_str(), c.b.c_str())), c.order);
        EXPECT_EQ(Sign(vd::CompareVersions(c.b.c_str(), c.a.c_str())), -c.order);
    }
}

TEST(ExistingPolicy, ForcedRemovalAndDowngradeBarrier) {
    const struct {
        const char *limit, *version;
        bool mustRemove, refused;
    } cases[] = {
        // limit, the version compared with it, removal forced below it, refused below it
        {"3.0", "2.9", true, true},
        {"3.0", "3.0", false, false},
        {"3.0", "3.0.1", false, false},
        {"2.0", "1.9", true, true},
        {"2.0", "2.1", false, false},
        {"", "9.9", true, false},      // no limit: every version must go, none is refused
        {"  2.0 ", "1.9", true, true}, // the barrier's blanks do not count
        {"   ", "1.0", false, false},  // a blank limit is not an empty one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " / " + c.version);
        EXPECT_EQ(vd::MustRemoveFirst(String(c.limit), String(c.version)), c.mustRemove);
        EXPECT_EQ(vd::RefusedAsDowngrade(String(c.limit), String(c.version)), c.refused);
    }
}

TEST(ExistingPolicy, ChoosesTheCase) {
    const struct {
        bool compare;
        const char *old, *now;
        vd::InstallCase installCase;
    } cases[] = {
        {true, "1.0", "1.1", vd::kCaseUpgrade},      {true, "1.1", "1.0", vd::kCaseDowngrade},
        {true, "1.1", "1.1", vd::kCaseSameVersion},  {true, "1.2", "1.2.0", vd::kCaseUpgrade},
        {false, "1.0", "1.1", vd::kCaseNotCompared}, {true, "", "1.1", vd::kCaseNotCompared},
        {true, "1.0", " \t", vd::kCaseNotCompared},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.old) + " -> " + c.now);
        EXPECT_EQ(vd::ChooseInstallCase(c.compare, String(c.old), String(c.now)), c.installCase);
    }
}

TEST(ExistingPolicy, WarnsOfOldVersionsBelowTheLimit) {
    const struct {
        const char *old, *limit;
        bool warns;
    } cases[] = {
        {"1.0", "", true}, // no limit: every installed version is old
        {"1.0", "2.0", true},  {"2.0", "2.0", false},
        {"2.1", "2.0", false}, {"", "", false}, // nothing to warn of without a version
        {" ", "2.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.old) + " / " + c.limit);
        EXPECT_EQ(vd::WarnsOfOldVersion(String(c.old), String(c.limit)), c.warns);
    }
}

TEST(ExistingPolicy, QuestionAndRemovalCommand) {
    EXPECT_EQ(Utf8(vd::CaseQuestion(String(u"An older version is installed:"),
                                    String(u"C:\\Program Files\\\u00C4pp"), String(u"Continue?"))),
              "An older version is installed:\r\nC:\\Program Files\\\xC3\x84pp\r\n\r\nContinue?");
    // The uninstaller takes the text after /r:" up to the last quote and turns
    // the backquotes back into quotes: the same command line again.
    EXPECT_EQ(Utf8(vd::RemovalCommand(String(u"\"C:\\App\\uninstall.exe\" /a /u:\"App\""),
                                      String(u"\"C:\\dl\\setup 3.0.exe\" /a /d:\"C:\\My App\""))),
              "\"C:\\App\\uninstall.exe\" /a /u:\"App\" /r:\"`C:\\dl\\setup 3.0.exe` /a "
              "/d:`C:\\My App`\"");
}

} // namespace
