#include "net/http.h"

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

} // namespace vd
