#pragma once
// The running Windows: its version record (read once, on first use, never
// refreshed), the 64-bit test and the version tests built from them.
#include "core/osname.h"
#include "core/registry.h"

namespace vd {

// GetVersionExA (extended record, else the basic one), GetProductInfo on systems
// above 5.x and the native processor architecture (x64 and Itanium count as
// 64-bit; ARM64 and a system without GetNativeSystemInfo as 32-bit).
const OsVersionRecord& OsInfo();

bool Is64BitWindows();
// "64" or "32".
const char* BitsText();
const char16_t* BitsTextW();

inline bool IsNtFamily() {
    return IsNtFamily(OsInfo());
}
inline bool IsNt6OrLater() {
    return IsNt6OrLater(OsInfo());
}
inline bool IsWindows7OrLater() {
    return IsWindows7OrLater(OsInfo());
}
inline bool IsWin9xFamily() {
    return IsWin9xFamily(OsInfo());
}
inline bool IsWin95OrFirst98() {
    return IsWin95OrFirst98(OsInfo());
}
inline uint32_t OsFamilyCode() {
    return OsFamilyCode(OsInfo());
}
// Flags: kOsNameNoServicePack, kOsNameShort.
inline String WindowsVersionName(int flags = 0) {
    return WindowsVersionName(OsInfo(), flags);
}

// The registry view a key of the native system needs from this 32-bit process:
// kRegView64 on 64-bit Windows, no view flag elsewhere.
RegFlags NativeRegistryView();

} // namespace vd
