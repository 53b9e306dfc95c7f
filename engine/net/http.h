#pragma once
// The engine's HTTP client (Windows): the system's internet functions (WinINet),
// looked up at run time, so a system without them only loses the request.
#include <stdint.h>

namespace vd {

// True for an address that starts with "http://" or "https://" (any case).
bool IsWebAddress(const char* url);

// Sends one POST of `length` bytes of `body` with the extra request `headers`
// (CR LF lines) to `url` and waits at most `timeoutMs` for the answer's status.
// False on any failure, on a time-out (the request is then left to itself) and
// for an address that is not http:// or https://. One request at a time.
bool HttpPost(const char* url, const char* headers, const char* body, int32_t length,
              uint32_t timeoutMs);

} // namespace vd
