#pragma once
// A plain HTTP/1.0 GET over Winsock, looked up at run time (Windows). Blocking:
// the caller bounds it; each receive waits at most the time-out.
#include <stdint.h>

namespace vd {

// True once the answer begins "HTTP/"; the rest is not read.
bool GetOverSockets(const char* url, uint32_t timeoutMs);

} // namespace vd
