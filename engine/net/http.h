#pragma once
// The engine's HTTP client (Windows): the system's internet functions (WinINet)
// and, for http:// addresses, a plain client over sockets (Winsock), both looked
// up at run time, so a system without them only loses the request. The address
// rules are portable.
#include <stdint.h>

namespace vd {

// True for an address that starts with "http://" or "https://" (any case).
bool IsWebAddress(const char* url);

// An http:// address as a plain request needs it: the host, the port (80 unless
// given) and the path with its query, up to any "#" (empty when the address has
// none; the request then asks for "/").
struct HttpTarget {
    char host[256];
    uint16_t port;
    const char* path; // inside the address
    int32_t pathLength;
};
// False for any other scheme, an empty or too long host and a bad port.
bool SplitHttpAddress(const char* url, HttpTarget& out);

// Each request runs on a thread of its own and the caller waits at most
// `timeoutMs` for the answer's status. On a time-out the request is left to
// itself and keeps reading what it was given, so the strings must outlive it.
// All are false on any failure, on a time-out and for an address that is not
// http:// or https://. A few requests may be under way at once (an abandoned
// one counts until it ends); past that a request fails.

// One POST of `length` bytes of `body` with the extra request `headers`
// (CR LF lines), through WinINet.
bool HttpPost(const char* url, const char* headers, const char* body, int32_t length,
              uint32_t timeoutMs);
// One GET through WinINet; the answer's body is not read.
bool HttpGet(const char* url, uint32_t timeoutMs);
// One GET over plain sockets, for an http:// address only: the way around
// internet functions that are missing, refused or misconfigured. True once an
// answer beginning "HTTP/" arrives.
bool HttpGetOverSockets(const char* url, uint32_t timeoutMs);

} // namespace vd
