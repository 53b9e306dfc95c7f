// The firewall's exceptions through its COM objects, as Wine gives them (it takes every
// exception), and the answers that never reach the firewall: no connection, a missing
// argument, a text the firewall cannot be given.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include "core/dynfunc.h"
#include "core/firewall.h"

using vd::FirewallProfile;
using vd::String;

namespace {

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

TEST(Firewall, EveryOperationAnswersWithItsCode) {
    ComScope com;
    FirewallProfile unconnected;
    EXPECT_EQ(unconnected.OpenPort(8125, vd::kFirewallTcp, String(u"Vd")),
              vd::kFirewallNotConnected);
    EXPECT_EQ(unconnected.AllowProgram(String(u"C:\\x.exe"), String(u"Vd")),
              vd::kFirewallNotConnected);
    unconnected.ClosePort(8125, vd::kFirewallTcp); // nothing to do, nothing happens

    FirewallProfile profile;
    ASSERT_EQ(profile.Connect(), vd::kFirewallOk);
    ASSERT_EQ(profile.Connect(), vd::kFirewallOk); // once is enough
    struct {
        const char* what;
        int (*call)(FirewallProfile&);
        int result;
    } cases[] = {
        {"port",
         [](FirewallProfile& p) { return p.OpenPort(8125, vd::kFirewallUdp, String(u"Vd")); },
         vd::kFirewallOk},
        {"program",
         [](FirewallProfile& p) {
             return p.AllowProgram(String(u"C:\\windows\\notepad.exe"), String(u"Vd"));
         },
         vd::kFirewallOk},
        {"port without a name",
         [](FirewallProfile& p) { return p.OpenPort(8125, vd::kFirewallTcp, String()); },
         vd::kFirewallMissingArgument},
        {"program without a path",
         [](FirewallProfile& p) { return p.AllowProgram(String(), String(u"Vd")); },
         vd::kFirewallMissingArgument},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(profile), c.result) << c.what;
    profile.ClosePort(8125, vd::kFirewallUdp);
    profile.DisallowProgram(String(u"C:\\windows\\notepad.exe"));

    // Without the text allocator the firewall cannot be handed a path. (Wine's list of open
    // ports answers every port as there already, so a port never gets as far as its name.)
    vd::SetSystemFunctionForTest("oleaut32.dll", "SysAllocString", nullptr);
    EXPECT_EQ(profile.AllowProgram(String(u"C:\\windows\\notepad.exe"), String(u"Vd")),
              vd::kFirewallPathRefused);
    vd::ResetSystemFunctionForTest("oleaut32.dll", "SysAllocString");
}

} // namespace
