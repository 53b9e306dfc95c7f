// The support offer is opened in the browser, so only plain web addresses pass.
#include <gtest/gtest.h>

#include "uninstall/support_offer.h"

namespace {

// Checks which texts vd::IsSupportOfferAddress accepts as an address. The first test runs a table
// of accepted and refused texts that vary scheme, host, port and characters; the second builds
// addresses at the length limits. The tests share no state, and each text is built in the test
// itself.
TEST(SupportOffer, OnlyWebAddressesWithAHost) {
    struct {
        const char16_t* text;
        bool valid;
    } cases[] = {
        {u"http://example.com", true},
        {u"https://support.example.com/help?id=3#top", true},
        {u"HTTPS://Example.COM/", true},
        {u"  http://example.com/x  ", true},
        {u"http://localhost:8080/", true},
        {u"http://192.168.0.1/", true},
        {u"http://[::1]:8080/x", true},
        {u"http://ex-ample.com/caf\u00e9", true},
        {u"", false},
        {u"   ", false},
        {u"example.com", false},
        {u"ftp://example.com", false},
        {u"file:///C:/x", false},
        {u"javascript:alert(1)", false},
        {u"http://", false},
        {u"http:///path", false},
        {u"http://exa mple.com", false},
        {u"http://example.com/a b", false},
        {u"http://example.com/\tx", false},
        {u"http://example.com/\u0085", false},
        {u"http://-example.com", false},
        {u"http://example-.com", false},
        {u"http://example..com", false},
        {u"http://.example.com", false},
        {u"http://user@evil.com", false},
        {u"http://example.com:0", false},
        {u"http://example.com:65536", false},
        {u"http://example.com:", false},
        {u"http://ex\u00e4mple.com", false},
        {u"http://ex_ample.com", false},
        {u"http://[::1", false},
    };
    // The message prints the address as UTF-8, because a failed comparison alone would show just
    // true against false.
    for (const auto& c : cases)
        EXPECT_EQ(vd::IsSupportOfferAddress(vd::String(c.text)), c.valid)
            << vd::Utf8FromUtf16(c.text).CStr();
}

TEST(SupportOffer, LabelAndLengthLimits) {
    vd::String label63(u"http://");
    for (int i = 0; i < 63; i++)
        label63.AppendW(u"a");
    // The copy is taken before .com is added, so the two hosts differ by one letter in their first
    // label: 63 letters pass, 64 do not.
    vd::String label64(label63);
    label64.AppendW(u"a");
    label63.AppendW(u".com");
    label64.AppendW(u".com");
    EXPECT_TRUE(vd::IsSupportOfferAddress(label63));
    EXPECT_FALSE(vd::IsSupportOfferAddress(label64));
    vd::String longPath(u"http://example.com/");
    // The start has 19 characters, so 2030 are added and the loop ends at exactly 2049, a length
    // that is refused.
    while (longPath.LengthW() < 2049)
        longPath.AppendW(u"x");
    EXPECT_FALSE(vd::IsSupportOfferAddress(longPath));
}

} // namespace
