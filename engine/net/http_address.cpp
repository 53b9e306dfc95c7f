#include "net/http.h"

#include <string.h>

namespace vd {
namespace {

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++) {
        char c = *text >= 'A' && *text <= 'Z' ? char(*text - 'A' + 'a') : *text;
        if (c != *prefix) return false;
    }
    return true;
}

} // namespace

bool IsWebAddress(const char* url) {
    return url && (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"));
}

bool SplitHttpAddress(const char* url, HttpTarget& out) {
    if (!url || !StartsWithNoCase(url, "http://")) return false;
    const char* p = url + 7;
    size_t n = strcspn(p, ":/?#");
    if (n == 0 || n >= sizeof out.host) return false;
    memcpy(out.host, p, n);
    out.host[n] = 0;
    p += n;
    uint32_t port = 80;
    // Testing after each digit keeps the number from overflowing. ":8080/a#b" gives port 8080 and
    // path "/a"; a bare ":" leaves 0, refused at the end.
    if (*p == ':')
        for (port = 0; *++p >= '0' && *p <= '9';)
            if ((port = port * 10 + uint32_t(*p - '0')) > 65535) return false;
    out.port = uint16_t(port);
    out.path = p;
    out.pathLength = int32_t(strcspn(p, "#"));
    return port > 0 && (!*p || strchr("/?#", *p));
}

} // namespace vd
