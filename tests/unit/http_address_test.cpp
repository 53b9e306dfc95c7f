// How the plain socket client reads an http:// address.
#include <gtest/gtest.h>

#include <string>

#include "net/http.h"

namespace {

TEST(SplitHttpAddress, HostPortAndPath) {
    struct Case {
        const char* url;
        const char* host;
        uint16_t port;
        const char* path; // as sent, before the request adds a leading "/"
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/n?v=1%202&p=1", "127.0.0.1", 8080, "/n?v=1%202&p=1"},
        {"HTTP://Vendor.Example", "Vendor.Example", 80, ""},
        {"http://h?x=1", "h", 80, "?x=1"},
        {"http://h:65535/a#frag/ment", "h", 65535, "/a"},
        {"http://h#only", "h", 80, ""},
    };
    for (const Case& c : cases) {
        vd::HttpTarget t;
        ASSERT_TRUE(vd::SplitHttpAddress(c.url, t)) << c.url;
        EXPECT_STREQ(t.host, c.host) << c.url;
        EXPECT_EQ(t.port, c.port) << c.url;
        // The path is read by pointer and length. For "/a#frag/ment" the length must be 2, which
        // leaves the fragment out of the request.
        EXPECT_EQ(std::string(t.path, size_t(t.pathLength)), c.path) << c.url;
    }
    // 255 characters is the longest host accepted; the list below adds one more "a" and expects a
    // refusal.
    std::string longHost = "http://" + std::string(255, 'a');
    vd::HttpTarget t;
    EXPECT_TRUE(vd::SplitHttpAddress((longHost + "/x").c_str(), t));
    EXPECT_EQ(strlen(t.host), 255u);
    // A port must be digits from 1 to 65535, so an empty port, 0, 65536 and "80x" all fail.
    for (const std::string& bad :
         {std::string("https://h/"), std::string("ftp://h/"), std::string("http:///x"),
          std::string("http://:80/x"), std::string("http://h:/x"), std::string("http://h:0/"),
          std::string("http://h:65536/"), std::string("http://h:80x/"),
          std::string("http://h:80:81/"), longHost + "a/x", std::string("")})
        EXPECT_FALSE(vd::SplitHttpAddress(bad.c_str(), t)) << bad;
    EXPECT_FALSE(vd::SplitHttpAddress(nullptr, t));
}

} // namespace
