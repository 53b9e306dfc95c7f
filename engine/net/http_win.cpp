// Every request runs on a thread of its own, so the caller can give up after
// its time limit while a dead server keeps the request waiting.
#include <windows.h>
#include <wininet.h>

#include "core/build_info.h"
#include "core/dynfunc.h"
#include "net/http.h"
#include "net/http_socket.h"

namespace vd {
namespace {

constexpr const char kWinInet[] = "wininet.dll";

struct Request {
    bool (*send)(const Request&);
    const char* url;
    const char* verb;
    const char* headers;
    const char* body;
    int32_t length;
    DWORD timeout;
};

struct Slot {
    Request request;
    volatile LONG busy;
};

// Process-wide: a request that timed out still owns its slot until its thread
// ends, and the crash report cannot take memory from a heap it cannot trust.
// Enough for the notification's two routes left hanging and the crash report.
Slot g_slots[3];

struct NetHandle {
    HINTERNET h = nullptr;
    ~NetHandle() {
        if (h)
            if (auto close =
                    SystemFunction<decltype(InternetCloseHandle)>(kWinInet, "InternetCloseHandle"))
                close(h);
    }
};

void SetTimeouts(HINTERNET h, DWORD ms) {
    auto set = SystemFunction<decltype(InternetSetOptionA)>(kWinInet, "InternetSetOptionA");
    if (!set) return;
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : options)
        set(h, option, &ms, sizeof ms);
}

bool SendThroughWinInet(const Request& r) {
    auto crack = SystemFunction<decltype(InternetCrackUrlA)>(kWinInet, "InternetCrackUrlA");
    auto open = SystemFunction<decltype(InternetOpenA)>(kWinInet, "InternetOpenA");
    auto connect = SystemFunction<decltype(InternetConnectA)>(kWinInet, "InternetConnectA");
    auto request = SystemFunction<decltype(HttpOpenRequestA)>(kWinInet, "HttpOpenRequestA");
    auto send = SystemFunction<decltype(HttpSendRequestA)>(kWinInet, "HttpSendRequestA");
    if (!crack || !open || !connect || !request || !send) return false;
    char host[256], path[2048];
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (!crack(r.url, 0, 0, &parts)) return false;
    bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    NetHandle session, connection, call;
    session.h = open(VD_PROGRAM_TITLE, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session.h) return false;
    SetTimeouts(session.h, r.timeout);
    connection.h =
        connect(session.h, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection.h) return false;
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                  INTERNET_FLAG_NO_COOKIES | (secure ? INTERNET_FLAG_SECURE : 0);
    call.h =
        request(connection.h, r.verb, path[0] ? path : "/", nullptr, nullptr, nullptr, flags, 0);
    if (!call.h) return false;
    return send(call.h, r.headers, DWORD(-1), const_cast<char*>(r.body), DWORD(r.length)) != FALSE;
}

bool SendOverSockets(const Request& r) {
    return GetOverSockets(r.url, r.timeout);
}

// The thread's exit code is the outcome: the slot may be someone else's by the
// time the caller looks.
DWORD WINAPI RequestThread(void* arg) {
    Slot* slot = static_cast<Slot*>(arg);
    bool ok = slot->request.send(slot->request);
    InterlockedExchange(&slot->busy, 0);
    return ok;
}

bool Run(const Request& request) {
    if (!IsWebAddress(request.url) || request.length < 0) return false;
    for (Slot& slot : g_slots) {
        if (InterlockedExchange(&slot.busy, 1)) continue;
        slot.request = request;
        HANDLE thread = CreateThread(nullptr, 0, &RequestThread, &slot, 0, nullptr);
        if (!thread) {
            InterlockedExchange(&slot.busy, 0);
            return false;
        }
        DWORD ok = 0; // stays 0 unless the thread ended in time
        if (WaitForSingleObject(thread, request.timeout) == WAIT_OBJECT_0)
            GetExitCodeThread(thread, &ok);
        CloseHandle(thread);
        return ok == 1;
    }
    return false;
}

} // namespace

bool HttpPost(const char* url, const char* headers, const char* body, int32_t length,
              uint32_t timeoutMs) {
    return Run({&SendThroughWinInet, url, "POST", headers ? headers : "", body, length, timeoutMs});
}

bool HttpGet(const char* url, uint32_t timeoutMs) {
    return Run({&SendThroughWinInet, url, "GET", "", nullptr, 0, timeoutMs});
}

bool HttpGetOverSockets(const char* url, uint32_t timeoutMs) {
    return Run({&SendOverSockets, url, "GET", "", nullptr, 0, timeoutMs});
}

} // namespace vd
