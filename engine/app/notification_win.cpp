// The web notification's thread: one GET through the system's internet
// functions, else over plain sockets, answer unread.
#include "app/exit.h"
#include "core/build_info.h"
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

constexpr char kFirewallName[] = VD_PROGRAM_TITLE " Installer";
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
