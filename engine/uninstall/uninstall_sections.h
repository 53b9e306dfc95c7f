#pragma once
// The lines of the Uninstall.DAT sections the uninstaller undoes one by one:
// [Registry] (values to delete), [Registry2] (the package's registry-entry
// lines) and [MSI] (Windows Installer packages); [Firewall] lines are the
// package's firewall rules. Each parser says what the line asks for, or false
// for a line to pass over.
// Portable; keys and names come out in UTF-16. The registry-entry lines are
// split into fields as the installation splits them (SplitRegistryEntryFields).
#include <stdint.h>

#include "core/registry_path.h"
#include "core/string.h"
#include "core/vector.h"
#include "operations/registry_entries.h"
#include "package/firewall_rules.h" // [Firewall]: ParseFirewallLine

namespace vd {

// A key of one root, or the same relative key in every user's hive ("\HKAU\").
struct RegistryTarget {
    const RegistryRoot* root = nullptr; // null when allUsers
    bool allUsers = false;
    String subKey;
};

// [Registry]: "\ROOT\key\value name", split at the last backslash; the value
// name is UTF-8 (empty: the key's default value). False without a known root
// or a key below it.
bool ParseRegistryValueLine(const String& line, RegistryTarget& key, String& valueName);

// [Registry2]: one field, a key path with more than one backslash: the key is
// deleted when empty; six fields whose sixth is "1": the value named by the
// second field is deleted from the key of the first. Anything else: nothing.
enum class Registry2Removal { None, EmptyKey, Value };
struct Registry2Line {
    Registry2Removal removal = Registry2Removal::None;
    RegistryTarget key;
    String valueName;
};
Registry2Line ParseRegistry2Line(const String& line);

// [MSI]: "\"package path\",UI level".
bool ParseMsiLine(const String& line, String& packagePath, int32_t& uiLevel);

} // namespace vd
