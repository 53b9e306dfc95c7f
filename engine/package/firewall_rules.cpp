#include "package/firewall_rules.h"

#include "core/text.h"
#include "package/package_errors.h"

namespace vd {

namespace {

bool AllDigits(const String& text) {
    if (text.IsEmpty()) return false;
    for (int32_t i = 0; i < text.Length(); i++)
        if (!IsDigit(text.Get(i))) return false;
    return true;
}

} // namespace

bool ParseFirewallLine(const String& line, FirewallLine& out) {
    out = FirewallLine();
    String fields[4];
    int32_t start = 0;
    for (int32_t i = 0; i < 4; i++) {
        const int32_t cut = line.FindChar(';', start);
        if ((cut < 0) != (i == 3)) return false;
        fields[i] = line.Sub(start, cut < 0 ? String::kMeasure : cut - start);
        fields[i].Trim(" \t");
        start = cut + 1;
    }
    const String& target = fields[0];
    if (target.IsEmpty()) return false;
    out.name = fields[1];
    out.keep = fields[3].FindChar('1') >= 0;
    if (!AllDigits(target)) {
        out.program = target;
        return true;
    }
    int32_t pos = 0;
    const int64_t port = target.ParseInt64(pos);
    if (target.Length() > 5 || port > 65535) return false;
    pos = 0;
    const int32_t protocols = fields[2].ParseInt(pos);
    const bool number = pos == fields[2].Length();
    out.isPort = true;
    out.port = uint32_t(port);
    out.tcp = number && (protocols & 1) != 0;
    out.udp = number && (protocols & 2) != 0;
    return true;
}

Vector<String> FirewallRuleLines(const String& text) {
    Vector<String> lines;
    const int32_t n = text.Length();
    for (int32_t i = 0; i < n;) {
        int32_t end = i;
        while (end < n && !IsLineBreak(text.Get(end)))
            end++;
        if (end > i) lines.Append(text.Sub(i, end - i));
        // CR LF and LF CR end one line; CR CR and LF LF end two.
        if (end + 1 < n && IsLineBreak(text.Get(end + 1)) && text.Get(end + 1) != text.Get(end))
            end++;
        i = end + 1;
    }
    return lines;
}

int CheckFirewallRules(const String& text) {
    const Vector<String> lines = FirewallRuleLines(text);
    FirewallLine rule;
    for (int32_t i = 0; i < lines.Count(); i++)
        if (!ParseFirewallLine(lines[i], rule)) return kErrorFirewallRule;
    return 0;
}

} // namespace vd
