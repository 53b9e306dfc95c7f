// The web notification's address: which address an installation notifies and
// how the version goes into it.
#include <gtest/gtest.h>

#include <string>

#include "app/notification.h"
#include "package/settings.h"
#include "test_strings.h"

using vd::String;

namespace {

// Escaped are the bytes up to 20, those from 80 up and the listed reserved characters, each as "%"
// and two upper-case hex digits. 7F is kept, although it is a control character.
TEST(PercentEncode, EveryByteClass) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"4.12.7", "4.12.7"},
        {"AZaz09-_.,$`{}", "AZaz09-_.,$`{}"}, // not in the reserved set: kept
        {"1 2", "1%202"},
        {std::string("\x00\x01\x1F\x20", 4), "%00%01%1F%20"},
        {"\x7F", "\x7F"},
        {"\x80\xFF\xE9", "%80%FF%E9"},
        {"/%?&\"#<>()[];:@=+\\|~^'*!",
         "%2F%25%3F%26%22%23%3C%3E%28%29%5B%5D%3B%3A%40%3D%2B%5C%7C%7E%"
         "5E%27%2A%21"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The length is passed along because one case starts with a zero byte, which would end a C
        // string at once.
        String in = String::FromBytes(c.in.data(), int32_t(c.in.size()));
        EXPECT_EQ(BytesOf(vd::PercentEncode(in)), c.out) << c.in;
    }
}

TEST(NotificationAddress, ReplacesEveryVersionTokenOnce) {
    // The version is encoded before it goes in: the space becomes %20 and "&" becomes %26, so it
    // cannot start another query parameter. The token's case matters, as "%Version%" below shows.
    EXPECT_EQ(BytesOf(vd::NotificationAddress(String("http://h/n?v=%version%&again=%version%"),
                                              String("2.0 beta&1"))),
              "http://h/n?v=2.0%20beta%261&again=2.0%20beta%261");
    // The inserted "%25" is never searched again, and other tokens stay as they are.
    EXPECT_EQ(
        BytesOf(vd::NotificationAddress(String("x/%version%/%Version%"), String("%version%"))),
        "x/%25version%25/%Version%");
    EXPECT_EQ(BytesOf(vd::NotificationAddress(String("http://h/plain"), String("1"))),
              "http://h/plain");
}

TEST(ChooseNotificationAddress, NoFallingBackToAnotherAddress) {
    // The upgrade address is left unset at first. An upgrade then yields an empty text, not the
    // reinstall or install address.
    vd::InstallSettings s;
    s.NotifyInstallURL = String("install");
    s.NotifyReinstallURL = String("reinstall");
    s.NotifyDowngradeURL = String("downgrade");
    struct Case {
        bool upgrade, downgrade, existing;
        const char* chosen;
    };
    // Upgrade is tested first, then downgrade, then an existing installation. The last row sets
    // all three flags and still gets the empty upgrade address, not "downgrade".
    const Case cases[] = {
        {false, false, false, "install"}, {false, false, true, "reinstall"},
        {false, true, true, "downgrade"}, {true, false, true, ""}, // no upgrade address: none
        {true, true, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BytesOf(vd::ChooseNotificationAddress(s, c.upgrade, c.downgrade, c.existing)),
                  c.chosen)
            << c.upgrade << c.downgrade << c.existing;
    s.NotifyUpgradeURL = String("upgrade");
    EXPECT_EQ(BytesOf(vd::ChooseNotificationAddress(s, true, false, true)), "upgrade");
}

} // namespace
