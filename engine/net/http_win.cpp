// One POST through WinINet on a thread of its own, so the caller can give up
// after its time limit while a dead server keeps the request waiting.
#include <windows.h>
#include <wininet.h>

#include "core/dynfunc.h"
#include "net/http.h"

namespace vd {
namespace {

constexpr const char kWinInet[] = "wininet.dll";

struct Request {
    const char* url;
    const char* headers;
    const char* body;
    int32_t length;
    DWORD timeout;
    bool ok;
};

Request g_request;
volatile LONG g_busy = 0;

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

bool Send(const Request& r) {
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
    NetHandle session, connection, post;
    session.h = open("Veldrane Setup", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session.h) return false;
    SetTimeouts(session.h, r.timeout);
    connection.h =
        connect(session.h, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection.h) return false;
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                  INTERNET_FLAG_NO_COOKIES | (secure ? INTERNET_FLAG_SECURE : 0);
    post.h =
        request(connection.h, "POST", path[0] ? path : "/", nullptr, nullptr, nullptr, flags, 0);
    if (!post.h) return false;
    return send(post.h, r.headers, DWORD(-1), const_cast<char*>(r.body), DWORD(r.length)) != FALSE;
}

DWORD WINAPI SendThread(void*) {
    g_request.ok = Send(g_request);
    InterlockedExchange(&g_busy, 0);
    return 0;
}

} // namespace

bool HttpPost(const char* url, const char* headers, const char* body, int32_t length,
              uint32_t timeoutMs) {
    if (!IsWebAddress(url) || length < 0) return false;
    if (InterlockedExchange(&g_busy, 1)) return false;
    g_request = {url, headers ? headers : "", body, length, timeoutMs, false};
    HANDLE thread = CreateThread(nullptr, 0, &SendThread, nullptr, 0, nullptr);
    if (!thread) {
        InterlockedExchange(&g_busy, 0);
        return false;
    }
    bool finished = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return finished && g_request.ok;
}

} // namespace vd
