// The package's firewall rules, which Uninstall.DAT's [Firewall] section keeps
// as they are: one rule per line, four ";" fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/firewall_rules.h"
#include "package/package_errors.h"

using vd::String;

namespace {

TEST(FirewallRules, PortsAndPrograms) {
    struct {
        const char* line;
        bool ok, isPort;
        uint32_t port;
        bool tcp, udp, keep;
        const char *program, *name;
    } cases[] = {
        {"8080;Demo server;1;0", true, true, 8080, true, false, false, "", "Demo server"},
        {"53;DNS;2;1", true, true, 53, false, true, true, "", "DNS"},
        {" 53 ; DNS ;3; 01", true, true, 53, true, true, true, "", "DNS"},
        {"53;DNS;x;0", true, true, 53, false, false, false, "", "DNS"},
        {"%InstallDir%\\app.exe;Demo;0;", true, false, 0, false, false, false,
         "%InstallDir%\\app.exe", "Demo"},
        {"bin\\app.exe;Demo;0;keep 1", true, false, 0, false, false, true, "bin\\app.exe", "Demo"},
        {"80a;Demo;1;0", true, false, 0, false, false, false, "80a", "Demo"},
        {"65535;Top;1;0", true, true, 65535, true, false, false, "", "Top"},
        {"65536;Too high;1;0", false},
        {"123456;Too long;1;0", false},
        {"8080;Demo;1", false},
        {"8080;Demo;1;0;extra", false},
        {";Demo;1;0", false},
        {"", false},
    };
    for (const auto& c : cases) {
        vd::FirewallLine f;
        ASSERT_EQ(vd::ParseFirewallLine(String(c.line), f), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(f.isPort, c.isPort) << c.line;
        EXPECT_EQ(f.port, c.port) << c.line;
        EXPECT_EQ(f.tcp, c.tcp) << c.line;
        EXPECT_EQ(f.udp, c.udp) << c.line;
        EXPECT_EQ(f.keep, c.keep) << c.line;
        EXPECT_STREQ(f.program.CStr(), c.program) << c.line;
        EXPECT_STREQ(f.name.CStr(), c.name) << c.line;
    }
}

TEST(FirewallRules, LinesEndAtEveryKindOfBreak) {
    struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc\n\rd", {"a", "b", "c", "d"}},
        {"a\r\rb\n\nc\r\n\r\n", {"a", "b", "c"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const vd::Vector<String> lines = vd::FirewallRuleLines(String(c.text));
        std::vector<std::string> got;
        for (int32_t i = 0; i < lines.Count(); i++)
            got.emplace_back(lines[i].CStr());
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST(FirewallRules, ABrokenRuleIsADamagedPackage) {
    struct {
        const char* text;
        int error;
    } cases[] = {
        {"", 0},
        {"8080;Web;1;0\r\napp.exe;App;0;1\r\n", 0},
        {"8080;Web;1;0\r\n8081;Web;1\r\n", vd::kErrorFirewallRule},
        {"8080;Web;1;0;\r\n", vd::kErrorFirewallRule},
        {"99999;Web;1;0", vd::kErrorFirewallRule},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::CheckFirewallRules(String(c.text)), c.error) << c.text;
}

} // namespace
