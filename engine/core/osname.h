#pragma once
// The Windows version as a record, and the rules that name it ("Windows 7 Ultimate
// Service Pack 1") and sort it into a family code for the package's version
// conditions. Portable: osinfo.h fills the record from the running system.
#include <stdint.h>

#include "core/string.h"

namespace vd {

enum OsPlatform : uint32_t { kPlatformWin32s = 0, kPlatformWin9x = 1, kPlatformNt = 2 };

struct OsVersionRecord {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0; // the low word only on the 9x family
    uint32_t platform = kPlatformNt;
    String servicePack; // narrow, "Service Pack 1"
    uint32_t servicePackMajor = 0;
    uint32_t servicePackMinor = 0;
    uint32_t suiteMask = 0;
    uint32_t productType = 0; // 1 workstation; 2 and 3 are servers
    uint32_t productInfo = 0; // the edition (GetProductInfo); 0 when not known
    bool is64 = false;
    // System metrics of the XP and Server 2003 editions.
    bool tabletPc = false;    // SM_TABLETPC
    bool mediaCenter = false; // SM_MEDIACENTER
    bool starter = false;     // SM_STARTER
    bool serverR2 = false;    // SM_SERVERR2
};

// Suite bits of the version record.
constexpr uint32_t kSuiteEnterprise = 0x2;
constexpr uint32_t kSuiteEmbedded = 0x40;
constexpr uint32_t kSuiteDatacenter = 0x80;
constexpr uint32_t kSuitePersonal = 0x200;
constexpr uint32_t kSuiteBlade = 0x400;
constexpr uint32_t kSuiteStorageServer = 0x2000;
constexpr uint32_t kSuiteComputeServer = 0x4000;

// Name flags.
constexpr int kOsNameNoServicePack = 0x1;
constexpr int kOsNameShort = 0x2; // no editions, no " x64"

// "Windows ..." (narrow).
String WindowsVersionName(const OsVersionRecord& v, int flags = 0);

// The edition word of a GetProductInfo type (" Ultimate"); "" when not listed.
const char* OsEditionName(uint32_t productInfo);

// One bit per family: 2 Win32s, 4 95, 8 98, 16 Me, 32 NT 3, 64 NT 4, 128 2000,
// 256 XP, 512 Server 2003, 1024 Vista, 2048 Server 2008 (R2), 4096 7, 8192 8/8.1,
// 16384 Server 2012 (R2), 32768 10, 65536 Server 2016; 1 for anything else.
uint32_t OsFamilyCode(const OsVersionRecord& v);

inline bool IsWorkstation(const OsVersionRecord& v) {
    return v.productType == 1;
}
inline bool IsNtFamily(const OsVersionRecord& v) {
    return v.platform == kPlatformNt;
}
inline bool IsNt6OrLater(const OsVersionRecord& v) {
    return IsNtFamily(v) && v.major >= 6;
}
inline bool IsWindows7OrLater(const OsVersionRecord& v) {
    return IsNtFamily(v) && (v.major > 6 || (v.major == 6 && v.minor >= 1));
}
inline bool IsWin9xFamily(const OsVersionRecord& v) {
    return v.platform == kPlatformWin9x;
}
// 95 or the first 98: they lack what later 9x systems added.
inline bool IsWin95OrFirst98(const OsVersionRecord& v) {
    return IsWin9xFamily(v) && v.major == 4 && (v.minor == 0 || v.minor == 10);
}

} // namespace vd
