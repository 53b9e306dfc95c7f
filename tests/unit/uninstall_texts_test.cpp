// What the uninstaller derives from the entry: the search path without the
// installation folder. (The association backup's name is tested with the
// installation's file associations, which make it.)
#include <gtest/gtest.h>

#include "test_strings.h"
#include "uninstall/uninstall_texts.h"

namespace {

using vd::String;

TEST(UninstallTexts, SearchPathLosesEveryEntryOfTheFolder) {
    struct {
        const char16_t* list;
        bool dropped;
        const char16_t* after;
    } cases[] = {
        {u"C:\\Windows;C:\\App;C:\\Tools", true, u"C:\\Windows;C:\\Tools"},
        {u"C:\\App", true, u""},
        {u"c:\\app\\ ; C:\\Windows", true, u" C:\\Windows"},
        {u"C:\\App;;C:\\App\\;C:\\X", true, u"C:\\X"},
        {u"C:\\Apps;C:\\App\\Sub;C:\\Ap", false, u"C:\\Apps;C:\\App\\Sub;C:\\Ap"},
        {u"", false, u""},
    };
    for (const auto& c : cases) {
        String list(c.list);
        EXPECT_EQ(vd::DropFromSearchPath(list, String(u"C:\\App\\")), c.dropped)
            << Utf8(String(c.list));
        EXPECT_EQ(Utf8(list), Utf8(String(c.after))) << Utf8(String(c.list));
    }
}

} // namespace
