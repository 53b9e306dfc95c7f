#pragma once
// Registry root names and full registry paths: the portable half of the registry
// layer (no Win32 here, so the rules are tested on the host).
//
// A root has three names: the full name "HKEY_LOCAL_MACHINE", the short name "HKLM"
// and the path prefix "\HKLM\". A full path is a path prefix and the sub-key
// ("\HKLM\Software\X"), or the prefix without its trailing backslash for the root
// itself ("\HKLM"). "\HKAU\" is no root: it stands for the same relative key in the
// hive of every user of the machine.
#include <stdint.h>

#include "core/string.h"

namespace vd {

struct RegistryRoot {
    uint32_t handle; // the predefined HKEY value, 0x80000002 for HKEY_LOCAL_MACHINE
    const char* fullName;
    const char16_t* fullNameW;
    const char* shortName;
    const char16_t* shortNameW;
    const char* prefix; // "\HKLM\"
    const char16_t* prefixW;
};

// HKLM, HKCU, HKCR, HKU, HKCC, HKDD: matching goes in this order.
constexpr int kRegistryRootCount = 6;
extern const RegistryRoot kRegistryRoots[kRegistryRootCount];

constexpr uint32_t kHklm = 0x80000002;
constexpr uint32_t kHkcu = 0x80000001;
constexpr uint32_t kHkcr = 0x80000000;
constexpr uint32_t kHku = 0x80000003;

// Null for a handle that is not one of the six.
const RegistryRoot* RegistryRootByHandle(uint32_t handle);

// By full path, without regard to case: "\HKLM\Software\X" gives HKLM and
// "Software\X"; "\hklm" gives HKLM and "". Null (subKey empty) when no root matches.
const RegistryRoot* SplitRegistryPath(const char16_t* path, String& subKey);
const RegistryRoot* SplitRegistryPath(const char* path, String& subKey);

// By name, without regard to case: "HKLM\Software" or "HKEY_LOCAL_MACHINE\Software"
// (a leading backslash is allowed) gives the root and "Software". When no root
// matches the result is null and `rest` is the whole text, backslash included.
const RegistryRoot* SplitRootName(const char16_t* text, String& rest);
const RegistryRoot* SplitRootName(const char* text, String& rest);

// "\HKAU\" paths, without regard to case: true and the relative key for
// "\HKAU\Software\X"; false (relative empty) for anything else.
constexpr char kAllUsersPrefix[] = "\\HKAU\\";
constexpr char16_t kAllUsersPrefixW[] = u"\\HKAU\\";
bool SplitAllUsersPath(const char16_t* path, String& relative);
bool SplitAllUsersPath(const char* path, String& relative);

// "Software\A\Value" gives the key "Software\A" and the value name "Value"; a text
// without a backslash is all value name.
void SplitKeyAndValue(const char16_t* path, String& key, String& valueName);
void SplitKeyAndValue(const char* path, String& key, String& valueName);

// The HKEY_USERS fallback of the hive list: ".DEFAULT" and the "..._Classes" hives
// are no user's own hive.
bool IsUserHiveName(const char16_t* name);

// The path text of a key, used in messages (UTF-16): "HKEY_LOCAL_MACHINE\Software\X\".
String RegistryPathText(const RegistryRoot* root, const char16_t* subKey);

} // namespace vd
