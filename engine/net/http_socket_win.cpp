// The request over sockets needs no internet settings, no proxy and no
// internet functions, only Winsock and the address.
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include "core/build_info.h"
#include "core/dynfunc.h"
#include "core/text_buffer.h"
#include "net/http.h"
#include "net/http_socket.h"

namespace vd {
namespace {

constexpr const char kWinsock[] = "ws2_32.dll";

enum { kStartup, kResolve, kSocket, kOption, kConnect, kSend, kReceive, kClose, kCount };
constexpr const char* kNames[kCount] = {"WSAStartup", "gethostbyname", "socket", "setsockopt",
                                        "connect",    "send",          "recv",   "closesocket"};

template <class F> F* Fn(void* const* f, int i) {
    return reinterpret_cast<F*>(f[i]);
}

bool Exchange(void* const* f, SOCKET s, const sockaddr_in& to, const TextBuffer& request) {
    if (Fn<decltype(connect)>(f, kConnect)(s, reinterpret_cast<const sockaddr*>(&to), sizeof to))
        return false;
    // A blocking socket sends all of it or fails.
    if (Fn<decltype(send)>(f, kSend)(s, request.Text(), request.Length(), 0) != request.Length())
        return false;
    auto get = Fn<decltype(recv)>(f, kReceive);
    char answer[5];
    int got = 0;
    for (int n; got < 5; got += n)
        if ((n = get(s, answer + got, 5 - got, 0)) <= 0) return false;
    return memcmp(answer, "HTTP/", 5) == 0;
}

} // namespace

bool GetOverSockets(const char* url, uint32_t timeoutMs) {
    HttpTarget target;
    if (!SplitHttpAddress(url, target)) return false;
    void* f[kCount];
    for (int i = 0; i < kCount; i++)
        if (!(f[i] = FindSystemFunction(kWinsock, kNames[i]))) return false;
    // A failed start-up fails every call after it.
    WSADATA data;
    Fn<decltype(WSAStartup)>(f, kStartup)(MAKEWORD(2, 2), &data);
    hostent* host = Fn<decltype(gethostbyname)>(f, kResolve)(target.host);
    if (!host) return false; // IPv4 only; a host found has an address
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = uint16_t(target.port >> 8 | target.port << 8); // network order
    memcpy(&to.sin_addr, host->h_addr_list[0], sizeof to.sin_addr);

    char text[2560];
    TextBuffer request(text, sizeof text);
    request.Format("GET %s%.*s HTTP/1.0\r\nHost: %s:%u\r\nUser-Agent: " VD_PROGRAM_TITLE "\r\n\r\n",
                   *target.path == '/' ? "" : "/", int(target.pathLength), target.path, target.host,
                   unsigned(target.port));
    if (request.Truncated()) return false;

    SOCKET s = Fn<decltype(socket)>(f, kSocket)(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    // The request is small enough for any send buffer; only the answer can keep it waiting.
    DWORD ms = timeoutMs;
    Fn<decltype(setsockopt)>(f, kOption)(s, SOL_SOCKET, SO_RCVTIMEO,
                                         reinterpret_cast<const char*>(&ms), sizeof ms);
    bool ok = Exchange(f, s, to, request);
    Fn<decltype(closesocket)>(f, kClose)(s);
    return ok;
}

} // namespace vd
