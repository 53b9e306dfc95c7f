#pragma once
// The package's firewall rules: CR LF lines of four ";" fields, "target;name;
// protocols;options". A target of digits only is a port (protocol bit 0 TCP,
// bit 1 UDP); anything else a program path, still to be expanded and taken from
// the installation folder when relative. Options holding "1" keep the exception
// at uninstallation. Uninstall.DAT's [Firewall] section holds the same lines.
// Portable; narrow texts as the package holds them.
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"

namespace vd {

struct FirewallLine {
    bool isPort = false;
    uint32_t port = 0;
    bool tcp = false;
    bool udp = false;
    bool keep = false;
    String program; // narrow, as recorded
    String name;
};

// False for a line of another number of fields, an empty target or a port
// above 65535.
bool ParseFirewallLine(const String& line, FirewallLine& out);

// The lines of a rule text; a line ends at CR, LF, CR LF or LF CR, and empty
// lines are left out.
Vector<String> FirewallRuleLines(const String& text);

// 0 when every line of the text is a rule, else the corrupt-package error 90.
int CheckFirewallRules(const String& text);

} // namespace vd
