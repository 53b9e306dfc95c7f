// Reading the version record of the running Windows, once.
#include "core/osinfo.h"

#include <windows.h>

#include "core/dynfunc.h"
#include "core/registry.h"

namespace vd {
namespace {

void ReadVersion(OsVersionRecord& r) {
    // The size field tells GetVersionExA which record is wanted, and later tells this function
    // which one it got.
    OSVERSIONINFOEXA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    auto* basic = reinterpret_cast<OSVERSIONINFOA*>(&v);
    if (!GetVersionExA(basic)) {
        // Systems before NT 4 SP6 know only the basic record.
        v = OSVERSIONINFOEXA();
        v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        // When both calls fail the record keeps its defaults: NT platform, version 0.0.
        if (!GetVersionExA(basic)) return;
    }
    r.major = v.dwMajorVersion;
    r.minor = v.dwMinorVersion;
    r.platform = v.dwPlatformId;
    // On the 9x family the high word repeats the version.
    r.build = r.platform == kPlatformWin9x ? (v.dwBuildNumber & 0xFFFF) : v.dwBuildNumber;
    r.servicePack.Assign(v.szCSDVersion);
    // True only if the extended call succeeded; after the fallback these four fields stay 0.
    if (v.dwOSVersionInfoSize == sizeof v) {
        r.servicePackMajor = v.wServicePackMajor;
        r.servicePackMinor = v.wServicePackMinor;
        r.suiteMask = v.wSuiteMask;
        r.productType = v.wProductType;
    }
}

void ReadEdition(OsVersionRecord& r) {
    using GetProductInfoFn = BOOL WINAPI(DWORD, DWORD, DWORD, DWORD, PDWORD);
    // GetProductInfo arrived with version 6. It is looked up at run time, and without it
    // productInfo stays 0, which the naming code takes as not known.
    if (r.major <= 5) return;
    auto* fn = SystemFunction<GetProductInfoFn>("kernel32.dll", "GetProductInfo");
    DWORD type = 0;
    if (fn && fn(r.major, r.minor, r.servicePackMajor, r.servicePackMinor, &type))
        r.productInfo = type;
}

void ReadArchitecture(OsVersionRecord& r) {
    using GetNativeSystemInfoFn = void WINAPI(LPSYSTEM_INFO);
    if (r.major <= 4) return;
    auto* fn = SystemFunction<GetNativeSystemInfoFn>("kernel32.dll", "GetNativeSystemInfo");
    if (!fn) return;
    SYSTEM_INFO si = {};
    fn(&si);
    // x64 and Itanium; ARM64 and everything else count as 32-bit.
    r.is64 = si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
             si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

OsVersionRecord ReadOsInfo() {
    // The first call of OsInfo can come from anywhere, so the probing must not disturb the
    // caller's last error.
    DWORD saved = GetLastError();
    OsVersionRecord r;
    // This has to run first: the next two steps test r.major, and ReadEdition also passes on the
    // service pack numbers.
    ReadVersion(r);
    ReadEdition(r);
    ReadArchitecture(r);
    r.tabletPc = GetSystemMetrics(SM_TABLETPC) != 0;
    r.mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
    r.starter = GetSystemMetrics(SM_STARTER) != 0;
    r.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    SetLastError(saved);
    return r;
}

} // namespace

const OsVersionRecord& OsInfo() {
    // The static local is filled on the first call, and the returned reference stays valid until
    // the program's statics are destroyed.
    static const OsVersionRecord info = ReadOsInfo();
    return info;
}

bool Is64BitWindows() {
    return OsInfo().is64;
}
const char* BitsText() {
    return Is64BitWindows() ? "64" : "32";
}
const char16_t* BitsTextW() {
    return Is64BitWindows() ? u"64" : u"32";
}

RegFlags NativeRegistryView() {
    return Is64BitWindows() ? kRegView64 : RegFlags();
}

} // namespace vd
