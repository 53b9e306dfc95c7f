// The web notification's thread: one GET through the system's internet
// functions, else through the program's own client, answer unread.
#include <windows.h>
#include <wininet.h>

#include "app/exit.h"
#include "core/build_info.h"
#include "core/dynfunc.h"
#include "core/own_program.h"
#include "core/threads.h"
#include "app/notification.h"

namespace vd {

namespace {

// The thread owns its copy of everything it reads.
struct Notification {
    String address;
    NotificationRoutes* routes;
    Thread thread;
};

// Process-wide: the exit path waits for the thread and removes the firewall
// exception however the process ends, the fatal path included.
NotificationRoutes* g_routes = nullptr;
Notification* g_notification = nullptr;
bool g_firewallAdded = false;

constexpr char kFirewallName[] = VD_PROGRAM_TITLE " Installer";
// The answer is not used; a little of it shows the server took the request.
constexpr DWORD kReadLimit = 65536;

using OpenFn = HINTERNET WINAPI(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using OpenUrlFn = HINTERNET WINAPI(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
using ReadFn = BOOL WINAPI(HINTERNET, LPVOID, DWORD, LPDWORD);
using CloseFn = BOOL WINAPI(HINTERNET);
using SetOptionFn = BOOL WINAPI(HINTERNET, DWORD, LPVOID, DWORD);

struct InternetFunctions {
    OpenFn* open = SystemFunction<OpenFn>("wininet.dll", "InternetOpenA");
    OpenUrlFn* openUrl = SystemFunction<OpenUrlFn>("wininet.dll", "InternetOpenUrlA");
    ReadFn* read = SystemFunction<ReadFn>("wininet.dll", "InternetReadFile");
    CloseFn* close = SystemFunction<CloseFn>("wininet.dll", "InternetCloseHandle");
    SetOptionFn* setOption = SystemFunction<SetOptionFn>("wininet.dll", "InternetSetOptionA");
    bool Complete() const { return open && openUrl && read && close && setOption; }
};

void SetTimeouts(const InternetFunctions& f, HINTERNET session) {
    DWORD ms = kNotificationTimeoutMs;
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : options)
        f.setOption(session, option, &ms, sizeof ms);
}

bool ReadAnswer(const InternetFunctions& f, HINTERNET request) {
    char buffer[4096];
    DWORD total = 0, got = 0;
    bool ok = true;
    while (total < kReadLimit && (ok = f.read(request, buffer, sizeof buffer, &got)) && got > 0)
        total += got;
    return ok;
}

bool GetThroughWinInet(const String& address) {
    InternetFunctions f;
    if (!f.Complete()) return false;
    HINTERNET session = f.open(VD_PROGRAM_TITLE, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return false;
    SetTimeouts(f, session);
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                  INTERNET_FLAG_NO_COOKIES;
    HINTERNET request = f.openUrl(session, address.CStr(), nullptr, 0, flags, 0);
    bool ok = request && ReadAnswer(f, request);
    if (request) f.close(request);
    f.close(session);
    return ok;
}

unsigned NotificationThread(void* arg) {
    Notification* n = static_cast<Notification*>(arg);
    if (GetThroughWinInet(n->address)) return 0;
    if (n->address.StartsWith("http")) n->routes->HttpGet(n->address, kNotificationTimeoutMs);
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
    n->routes = &routes;
    g_notification = n;
    SetExitHook(ExitStep::WaitForNotification, WaitForNotification);
    n->thread.Start(NotificationThread, n);
}

} // namespace vd
