// The web notification's thread: one GET through the system's internet
// functions, else over plain sockets, answer unread.
#include "app/exit.h"
#include "core/build_info.h"
#include "core/firewall.h"
#include "core/own_program.h"
#include "core/threads.h"
#include "app/notification.h"
#include "net/http.h"

namespace vd {

namespace {

// The thread owns its copy of everything it reads.
struct Notification {
    String address;
    Thread thread;
};

// Process-wide: the exit path waits for the thread and removes the firewall
// exception however the process ends, the fatal path included.
NotificationRoutes* g_routes = nullptr;
Notification* g_notification = nullptr;
bool g_firewallAdded = false;

constexpr char16_t kFirewallName[] = u"" VD_PROGRAM_TITLE " Installer";
unsigned NotificationThread(void* arg) {
    // The second try takes only http:// addresses: there is no TLS over plain sockets.
    const char* address = static_cast<Notification*>(arg)->address.CStr();
    if (!HttpGet(address, kNotificationTimeoutMs))
        HttpGetOverSockets(address, kNotificationTimeoutMs);
    return 0;
}

void WaitForNotification() {
    // Past the limit the process ends and takes the thread with it.
    if (g_notification && g_notification->thread.IsStarted())
        g_notification->thread.Wait(kNotificationWaitLimitMs);
}

void RemoveFirewallException() {
    if (g_firewallAdded) g_routes->RemoveFirewallException(OwnProgramPath());
    g_firewallAdded = false;
}

} // namespace

bool FirewallNotificationRoutes::AddFirewallException(const String& programPath,
                                                      const String& name) {
    FirewallProfile profile;
    return profile.Connect() == kFirewallOk &&
           profile.AllowProgram(programPath, name) == kFirewallOk;
}

void FirewallNotificationRoutes::RemoveFirewallException(const String& programPath) {
    FirewallProfile profile;
    if (profile.Connect() == kFirewallOk) profile.DisallowProgram(programPath);
}

void NotifyWebAddress(NotificationRoutes& routes, const String& address,
                      const String& versionNarrow) {
    if (address.IsEmpty() || g_notification) return;
    g_routes = &routes;
    if (!g_firewallAdded) {
        g_firewallAdded = routes.AddFirewallException(OwnProgramPath(), String(kFirewallName));
        SetExitHook(ExitStep::RemoveFirewallException, RemoveFirewallException);
    }
    Notification* n = new Notification;
    n->address = NotificationAddress(address, versionNarrow);
    g_notification = n;
    SetExitHook(ExitStep::WaitForNotification, WaitForNotification);
    n->thread.Start(NotificationThread, n);
}

} // namespace vd
