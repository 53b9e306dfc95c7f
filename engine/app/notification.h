#pragma once
// The web notification: one HTTP GET of a package address after an
// installation (and after a removal), sent from a background thread whose end
// ExitProgram waits for. The address rules are portable; the sending is
// Windows only.
#include <stdint.h>

#include "core/string.h"

namespace vd {

struct InstallSettings;

// Every byte of 0x80 or above, up to and including the space, and each of
// / % ? & " # < > ( ) [ ] ; : @ = + \ | ~ ^ ' * ! becomes "%XX" (upper case).
String PercentEncode(const String& bytes);
// The address with every "%version%" replaced by the encoded version (narrow).
String NotificationAddress(const String& address, const String& versionNarrow);

// Which address an installation notifies: the upgrade one after an upgrade,
// else the downgrade one after a downgrade, else the reinstall one over an
// existing folder, else the install one. Empty means no notification; there is
// no falling back to another address.
const String& ChooseNotificationAddress(const InstallSettings& settings, bool isUpgrade,
                                        bool isDowngrade, bool existingFolderFound);

// What the request may use besides the engine's HTTP client: a firewall
// exception for this program. SilentNotificationRoutes adds none.
class NotificationRoutes {
  public:
    virtual ~NotificationRoutes() = default;
    // Adds an exception for this program under `name`; true when added.
    virtual bool AddFirewallException(const String& programPath, const String& name) = 0;
    virtual void RemoveFirewallException(const String& programPath) = 0;
};

class SilentNotificationRoutes final : public NotificationRoutes {
  public:
    bool AddFirewallException(const String&, const String&) override { return false; }
    void RemoveFirewallException(const String&) override {}
};

// The exception through the system firewall's objects (Windows); a firewall that
// is missing or refuses leaves the request to go out as it may.
class FirewallNotificationRoutes final : public NotificationRoutes {
  public:
    bool AddFirewallException(const String& programPath, const String& name) override;
    void RemoveFirewallException(const String& programPath) override;
};

// Windows. Starts the notification for the address (placeholders not yet
// replaced, "%version%" by `versionNarrow`); nothing for an empty address.
// Wires ExitProgram's waiting step. `routes` must last as long as the process:
// the exit path uses them.
void NotifyWebAddress(NotificationRoutes& routes, const String& address,
                      const String& versionNarrow);

// How long ExitProgram waits for the thread at most: both routes with their
// time-out and a little more, so that a server that accepts and never answers
// (or trickles its answer past every time-out) cannot keep the process alive.
constexpr uint32_t kNotificationTimeoutMs = 10000;
constexpr uint32_t kNotificationWaitLimitMs = 2 * kNotificationTimeoutMs + 2000;

} // namespace vd
