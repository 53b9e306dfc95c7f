#include "operations/firewall.h"

#include "core/file.h"
#include "core/firewall.h"
#include "core/paths.h"
#include "operations/install_state.h"
#include "package/firewall_rules.h"
#include "records/install_log.h"

namespace vd {

namespace {

String Wide1252(const String& narrow) {
    return Utf16FromNarrowForm(narrow.CStr(), narrow.Length(), kCodePage1252);
}

int OpenPortFor(FirewallProfile& profile, const FirewallLine& rule, int protocol) {
    const int result = profile.OpenPort(rule.port, protocol, Wide1252(rule.name));
    if (result == kFirewallOk)
        LogFormat("Added firewall exception: %s port %u\r\n",
                  protocol == kFirewallTcp ? "TCP" : "UDP", unsigned(rule.port));
    else
        LogFormat("Failed to open firewall port %u, code %d\r\n", unsigned(rule.port), result);
    return result;
}

// The result of the rule's last operation; a program that is not there fails.
int ApplyRule(InstallState& state, FirewallProfile& profile, const FirewallLine& rule) {
    if (rule.isPort) {
        int result = kFirewallOk;
        if (rule.tcp) result = OpenPortFor(profile, rule, kFirewallTcp);
        if (rule.udp) result = OpenPortFor(profile, rule, kFirewallUdp);
        return result;
    }
    const String path =
        FirewallProgramPath(state.variables, rule.program, state.variables.installDir);
    if (!FileExists(path.WStr())) {
        LogFormatW(u"Failed to add firewall exception for \"%s\": file does not exist\r\n",
                   path.WStr());
        return kFirewallMissingArgument;
    }
    const int result = profile.AllowProgram(path, Wide1252(rule.name));
    if (result == kFirewallOk)
        LogConcatW(u"Added firewall exception: ", path.WStr(), u"\r\n", nullptr);
    else
        LogFormatW(u"Failed to add firewall exception for \"%s\", code %d\r\n", path.WStr(),
                   result);
    return result;
}

} // namespace

String FirewallProgramPath(const VariableState& variables, const String& program,
                           const String& installDir) {
    String expanded(program);
    ExpandVariablesNarrow(variables, expanded);
    String path = Utf16FromNarrowForm(expanded.CStr(), expanded.Length());
    String full;
    if (!IsAbsolutePathW(path) && MakeAbsolutePathW(full, path, installDir)) path = full;
    return path;
}

void InstallFirewallRules(InstallState& state) {
    const InstallSettings& s = state.settings;
    if (s.FirewallRules.IsEmpty() || (state.folders.portable && s.Has(pf2::kNoFirewallOnRemovable)))
        return;
    FirewallProfile profile;
    const int connected = profile.Connect();
    if (connected != kFirewallOk) {
        LogFormat("Failed to connect to the firewall service: code %d\r\n", connected);
        return;
    }
    // The settings' check let only well-formed rules through.
    const Vector<String> lines = FirewallRuleLines(s.FirewallRules);
    for (int32_t i = 0; i < lines.Count(); i++) {
        FirewallLine rule;
        if (!ParseFirewallLine(lines[i], rule)) continue;
        if (ApplyRule(state, profile, rule) != kFirewallOk || rule.keep) continue;
        state.uninstallData.firewall.Append(lines[i]);
        state.uninstallData.firewall.Append("\r\n");
    }
}

} // namespace vd
