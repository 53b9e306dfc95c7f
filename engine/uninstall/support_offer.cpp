/*
 * Decides whether a text is a plain web address by checking its form alone; nothing is looked up
 * or opened. IsSupportOfferAddress trims the text, takes off the scheme, and cuts out the part up
 * to the first "/", "?" or "#". IsAuthority splits that into host and port for the smaller checks,
 * which work on Spans pointing into the trimmed string, so it must outlive them.
 */
#include "uninstall/support_offer.h"

#include "core/text.h"

namespace vd {

namespace {

constexpr int32_t kMaxAddressLength = 2048;
constexpr int32_t kMaxHostLength = 253;
constexpr int32_t kMaxLabelLength = 63;

struct Span {
    const char16_t* p;
    int32_t n;
};

bool IsLabelChar(char16_t c) {
    return c < 0x80 && (IsAlnum(c) || c == '-');
}

bool IsHostName(Span h) {
    if (h.n == 0 || h.n > kMaxHostLength) return false;
    int32_t start = 0;
    // Runs one step past the end so that the last label is closed as a dot would close it. "a..b"
    // and "example.com." fail on an empty label.
    for (int32_t i = 0; i <= h.n; i++) {
        if (i < h.n && h.p[i] != '.') {
            if (!IsLabelChar(h.p[i])) return false;
            continue;
        }
        const int32_t len = i - start;
        if (len == 0 || len > kMaxLabelLength) return false;
        if (h.p[start] == '-' || h.p[i - 1] == '-') return false;
        start = i + 1;
    }
    return true;
}

// Checks the shape only, not the number or size of the groups: "[::]" is the shortest accepted.
bool IsBracketedIpv6(Span h) {
    if (h.n < 4 || h.p[0] != '[' || h.p[h.n - 1] != ']') return false;
    int32_t colons = 0;
    for (int32_t i = 1; i < h.n - 1; i++) {
        const char16_t c = h.p[i];
        if (c == ':')
            colons++;
        else if (!(c < 0x80 && (IsHexDigit(c) || c == '.')))
            return false;
    }
    return colons >= 2;
}

bool IsPort(Span p) {
    // Five digits at most keep `value` below 100000, so it cannot overflow.
    if (p.n < 1 || p.n > 5) return false;
    int32_t value = 0;
    for (int32_t i = 0; i < p.n; i++) {
        if (!IsDigit(p.p[i])) return false;
        value = value * 10 + (p.p[i] - '0');
    }
    return value >= 1 && value <= 65535;
}

// host[:port]
bool IsAuthority(Span a) {
    int32_t colon = -1;
    // Searching from the end and stopping at "]" keeps the address's own colons apart:
    // "[::1]:8080" splits at index 5, while "[::1]" has no port.
    for (int32_t i = a.n - 1; i >= 0 && a.p[i] != ']'; i--)
        if (a.p[i] == ':') {
            colon = i;
            break;
        }
    Span host{a.p, colon < 0 ? a.n : colon};
    if (colon >= 0 && !IsPort(Span{a.p + colon + 1, a.n - colon - 1})) return false;
    return IsHostName(host) || IsBracketedIpv6(host);
}

bool IsPrintable(Span s) {
    for (int32_t i = 0; i < s.n; i++)
        if (s.p[i] <= 0x20 || s.p[i] == 0x7F || (s.p[i] >= 0x80 && s.p[i] < 0xA0)) return false;
    return true;
}

} // namespace

bool IsSupportOfferAddress(const String& text) {
    String t(text);
    t.TrimW(u" \t\r\n");
    int32_t skip = 0;
    if (t.StartsWithW(u"http://", true))
        skip = 7;
    else if (t.StartsWithW(u"https://", true))
        skip = 8;
    if (skip == 0 || t.LengthW() > kMaxAddressLength) return false;
    Span rest{t.WStr() + skip, t.LengthW() - skip};
    if (!IsPrintable(rest)) return false;
    int32_t end = 0;
    // A backslash or "@" does not end the host part, so either one there makes the host or port
    // check fail.
    while (end < rest.n && rest.p[end] != '/' && rest.p[end] != '?' && rest.p[end] != '#')
        end++;
    return IsAuthority(Span{rest.p, end});
}

} // namespace vd
