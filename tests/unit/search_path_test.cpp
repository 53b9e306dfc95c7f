// The system search path as a list of whole entries: the installation folder
// joins it once and goes again as exactly that entry.
#include <gtest/gtest.h>

#include "operations/search_path.h"
#include "test_strings.h"

using vd::String;

namespace {

const String kFolder(u"C:\\Program Files\\App");

TEST(SearchPath, FoundOnlyAsAWholeEntry) {
    struct {
        const char16_t* list;
        bool has;
    } cases[] = {
        {u"C:\\Windows;C:\\Program Files\\App", true},
        {u"c:\\program files\\app\\;C:\\Windows", true},
        {u"C:\\Windows; \"C:\\Program Files\\App\" ;C:\\X", true},
        {u"C:\\Program Files\\App2;D:\\Tools\\C:\\Program Files\\App;", false},
        {u"C:\\Program Files\\App\\bin;C:\\Program Files", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::SearchPathHas(String(c.list), kFolder), c.has) << Utf8(String(c.list));
}

TEST(SearchPath, AddedOnceAndTakenOutExactly) {
    struct {
        const char16_t* before;
        const char16_t* added; // null: the folder is there already
    } cases[] = {
        {u"C:\\Windows;C:\\Tools", u"C:\\Windows;C:\\Tools;C:\\Program Files\\App"},
        {u"C:\\Windows;;C:\\Tools;", u"C:\\Windows;;C:\\Tools;C:\\Program Files\\App;"},
        {u"%SystemRoot%\\system32; C:\\x ",
         u"%SystemRoot%\\system32; C:\\x ;C:\\Program Files\\App"},
        {u"C:\\Program Files\\App2", u"C:\\Program Files\\App2;C:\\Program Files\\App"},
        {u"C:\\Windows;C:\\PROGRAM FILES\\APP\\", nullptr},
    };
    for (const auto& c : cases) {
        String list(c.before);
        const bool added = vd::AppendToSearchPath(list, kFolder);
        ASSERT_EQ(added, c.added != nullptr) << Utf8(String(c.before));
        EXPECT_EQ(Utf8(list), Utf8(String(c.added ? c.added : c.before)));
        // A second installation finds it.
        EXPECT_FALSE(vd::AppendToSearchPath(list, kFolder));
        if (!added) continue;
        ASSERT_TRUE(vd::DropFromSearchPath(list, kFolder));
        EXPECT_EQ(Utf8(list), Utf8(String(c.before)));
    }
}

TEST(SearchPath, RemovalTakesOneEntryAndLeavesTheRest) {
    struct {
        const char16_t* list;
        const char16_t* after; // null: not there, nothing changes
    } cases[] = {
        {u"C:\\Program Files\\App;C:\\Windows", u"C:\\Windows"},
        {u"C:\\A;c:\\program files\\app\\;C:\\B", u"C:\\A;C:\\B"},
        {u"C:\\Program Files\\App", u""},
        {u"C:\\Program Files\\App;C:\\X;C:\\Program Files\\App", u"C:\\Program Files\\App;C:\\X"},
        {u"C:\\Program Files\\App2;C:\\Program Files\\App\\x", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        String list(c.list);
        EXPECT_EQ(vd::DropFromSearchPath(list, kFolder), c.after != nullptr)
            << Utf8(String(c.list));
        EXPECT_EQ(Utf8(list), Utf8(String(c.after ? c.after : c.list)));
    }
}

} // namespace
