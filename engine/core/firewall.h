#pragma once
// Exceptions of the system firewall for ports and programs, through the
// firewall's COM objects (its manager, the local policy's current profile, the
// profile's open ports and authorised programs), created in-process (Windows).
// Each operation returns a firewall result code, 0 on success; an exception
// raised inside the firewall's code is kFirewallException. Texts are UTF-16.
#include <stdint.h>

#include "core/string.h"

struct INetFwProfile;

namespace vd {

// The result codes, as the log shows them.
enum FirewallResult : int {
    kFirewallOk = 0, // also when the port or program was listed already
    kFirewallNotConnected = 1,
    kFirewallNoManager = 2,
    kFirewallNoPolicy = 3,
    kFirewallNoProfile = 4,
    kFirewallMissingArgument = 7,
    kFirewallNoApplications = 8,
    kFirewallNoApplication = 10,
    kFirewallPathRefused = 11,
    kFirewallNameRefused = 12,
    kFirewallAddFailed = 13,
    kFirewallNoPorts = 15,
    kFirewallNoPort = 18,
    kFirewallPortRefused = 19,
    kFirewallProtocolRefused = 20,
    kFirewallException = 27,
};

constexpr int kFirewallTcp = 6;  // NET_FW_IP_PROTOCOL_TCP
constexpr int kFirewallUdp = 17; // NET_FW_IP_PROTOCOL_UDP

// The current profile, held from Connect until destruction. COM must be
// initialised on the thread.
class FirewallProfile {
  public:
    FirewallProfile() = default;
    FirewallProfile(const FirewallProfile&) = delete;
    FirewallProfile& operator=(const FirewallProfile&) = delete;
    ~FirewallProfile();

    int Connect();
    // Not connected: kFirewallNotConnected.
    int OpenPort(uint32_t port, int protocol, const String& name);
    int AllowProgram(const String& path, const String& name);
    // Whatever the firewall answers: an exception that stays stays.
    void ClosePort(uint32_t port, int protocol);
    void DisallowProgram(const String& path);

  private:
    INetFwProfile* profile_ = nullptr;
};

} // namespace vd
