#pragma once
// The package's firewall rules at installation: each port or program rule opens
// its exception, is logged, and unless it is kept for good joins the [Firewall]
// section for the uninstaller (Windows).
#include "core/string.h"

namespace vd {

struct InstallState;
struct VariableState;

// Once, after the file associations; nothing on a portable destination that
// leaves out firewall exceptions, or without rules. Failures are logged only.
void InstallFirewallRules(InstallState& state);

// A rule's program (narrow, as the package holds it) with its variables
// expanded, in UTF-16, taken from the installation folder when relative.
String FirewallProgramPath(const VariableState& variables, const String& program,
                           const String& installDir);

} // namespace vd
