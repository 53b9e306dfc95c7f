// The firewall exceptions of the installation, removed through the firewall
// service's objects. Each object may be missing or refuse (an older or partial
// firewall): that exception then stays, and nothing else is affected.
#include "core/firewall.h"
#include "operations/firewall.h"
#include "uninstall/uninstall_sections.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

void RemoveFirewallExceptions(UninstallRun& run) {
    const Vector<String>& lines = run.data.firewallLines;
    if (lines.IsEmpty()) return;
    FirewallProfile profile;
    if (profile.Connect() != kFirewallOk) return;
    for (int32_t i = 0; i < lines.Count(); i++) {
        FirewallLine line;
        if (!ParseFirewallLine(lines[i], line)) continue;
        if (!line.isPort) {
            profile.DisallowProgram(
                FirewallProgramPath(run.variables, line.program, run.entry.installDir));
            continue;
        }
        if (line.tcp) profile.ClosePort(line.port, kFirewallTcp);
        if (line.udp) profile.ClosePort(line.port, kFirewallUdp);
    }
}

} // namespace vd
