// Naming the Windows version from its record, and its family code.
#include "core/osname.h"

namespace vd {
namespace {

struct Edition {
    // Eight bits hold the listed types, the highest being 64. The lookup compares at full width,
    // so a type of 257 does not match entry 1.
    uint8_t type;
    const char* name;
};

// GetProductInfo types; unlisted types add no edition.
constexpr Edition kEditions[] = {
    {1, " Ultimate"},
    {2, " Home Basic"},
    {3, " Home Premium"},
    {4, " Enterprise"},
    {5, " Home Basic N"},
    {6, " Business"},
    {7, " Server Standard"},
    {8, " Datacenter"},
    {9, " Small Business Server"},
    {10, " Enterprise"},
    {11, " Starter"},
    {12, " Datacenter (core)"},
    {13, " Server Standard (core)"},
    {14, " Enterprise (core)"},
    {15, " Enterprise for Itanium"},
    {16, " Business N"},
    {17, " Web Server"},
    {18, " Cluster Server"},
    {20, " Storage Server Express"},
    {21, " Storage Server Standard"},
    {22, " Storage Server Workgroup"},
    {23, " Storage Server Enterprise"},
    {24, " for Windows Essential Server Solutions"},
    {25, " Small Business Server Premium"},
    {26, " Home Premium N"},
    {27, " Enterprise N"},
    {28, " Ultimate N"},
    {29, " Web Server (core)"},
    {30, " Essential Business Server Management Server"},
    {31, " Essential Business Server Security Server"},
    {32, " Essential Business Server Messaging Server"},
    {33, " Server Foundation"},
    {35, " for Windows Essential Server Solutions (without Hyper-V)"},
    {36, " Server Standard (without Hyper-V)"},
    {37, " Server Datacenter (without Hyper-V)"},
    {38, " Server Enterprise (without Hyper-V)"},
    {39, " Server Datacenter (without Hyper-V) (core)"},
    {40, " Server Standard (without Hyper-V) (core)"},
    {41, " Server Enterprise (without Hyper-V) (core)"},
    {42, " Hyper-V Server"},
    {43, " Storage Server Express (core)"},
    {44, " Storage Server Standard (core)"},
    {45, " Storage Server Workgroup (core)"},
    {46, " Storage Server Enterprise (core)"},
    {47, " Starter N"},
    {48, " Professional"},
    {49, " Professional N"},
    {56, " MultiPoint Server"},
    {57, " MultiPoint Server (core)"},
    {63, " Small Business Server Premium (core)"},
    {64, " Cluster Server (without Hyper-V)"},
};

bool Has(const OsVersionRecord& v, uint32_t suite) {
    return (v.suiteMask & suite) != 0;
}

// The release words (" OSR2", " SE") count as editions: the short form drops them.
void Name9x(const OsVersionRecord& v, bool brief, String& s) {
    // Within major 4 the minor number separates the releases: 4.0 is 95, 4.10 is 98 and 4.90 is
    // ME. Another major falls back to the bare number.
    if (v.major != 4) {
        s.AppendFormat("9x %u.%u", v.major, v.minor);
    } else if (v.minor < 10) {
        // The comparison with 1111 works because ReadVersion has already cut the 9x build to its
        // low word.
        s.Append(v.build == 1111 && !brief ? "95 OSR2" : "95");
    } else if (v.minor < 90) {
        s.Append(v.build == 2222 && !brief ? "98 SE" : "98");
    } else {
        s.Append("ME");
    }
}

void Name2000(const OsVersionRecord& v, bool brief, String& s) {
    s.Append("2000");
    if (brief) return;
    if (IsWorkstation(v))
        s.Append(" Professional");
    else if (Has(v, kSuiteEnterprise))
        s.Append(" Advanced Server");
    else if (Has(v, kSuiteDatacenter))
        s.Append(" Datacenter Server");
    else
        s.Append(" Server");
}

void NameXp(const OsVersionRecord& v, bool brief, String& s) {
    s.Append("XP");
    if (brief) return;
    // From here the words add up instead of excluding each other: the personal suite bit with
    // tabletPc set gives "XP Home Tablet PC".
    s.Append(Has(v, kSuitePersonal) ? " Home" : " Professional");
    if (Has(v, kSuiteEmbedded)) s.Append(" Embedded");
    if (v.mediaCenter) s.Append(" Media Center");
    if (v.starter) s.Append(" Starter");
    if (v.tabletPc) s.Append(" Tablet PC");
}

void Name2003(const OsVersionRecord& v, bool brief, String& s) {
    // A 64-bit workstation reporting 5.2 is XP, not Server 2003. In the full form
    // WindowsVersionName adds the rest, giving "Windows XP Professional x64".
    if (IsWorkstation(v) && v.is64) {
        s.Append(brief ? "XP" : "XP Professional");
        return;
    }
    s.Append(Has(v, kSuiteStorageServer) ? "Storage Server 2003" : "Server 2003");
    // R2 is part of the release name, so it is added before the short form returns.
    if (v.serverR2) s.Append(" R2");
    if (brief) return;
    if (Has(v, kSuiteEnterprise))
        s.Append(" Enterprise");
    else if (Has(v, kSuiteDatacenter))
        s.Append(" Datacenter");
    else if (Has(v, kSuiteBlade))
        s.Append(" Web");
    else if (Has(v, kSuiteComputeServer))
        s.Append(" Compute Cluster");
}

// Server 2008 and 2008 R2 name their suite only when no edition type is known.
void Server2008Suite(const OsVersionRecord& v, bool brief, String& s) {
    // With a known edition type, WindowsVersionName appends the edition itself; adding the suite
    // here too would give "Server 2008 Datacenter Datacenter".
    if (brief || v.productInfo != 0) return;
    if (Has(v, kSuiteDatacenter))
        s.Append(" Datacenter");
    else if (Has(v, kSuiteEnterprise))
        s.Append(" Enterprise");
}

void NameNt6(const OsVersionRecord& v, bool brief, String& s) {
    bool ws = IsWorkstation(v);
    switch (v.minor) {
    case 0:
        if (ws) {
            s.Append("Vista");
            // The same rule as for the server suites: with productInfo 2 the edition adds " Home
            // Basic" later, and this word would double the "Home".
            if (!brief && v.productInfo == 0 && Has(v, kSuitePersonal)) s.Append(" Home");
        } else {
            s.Append("Server 2008");
            Server2008Suite(v, brief, s);
        }
        break;
    case 1:
        s.Append(ws ? "7" : "Server 2008 R2");
        if (!ws) Server2008Suite(v, brief, s);
        break;
    case 2:
        s.Append(ws ? "8" : "Server 2012");
        break;
    case 3:
        s.Append(ws ? "8.1" : "Server 2012 R2");
        break;
    case 4:
        // Version 6.4 gets this name for workstations and servers alike, just as OsFamilyCode
        // gives both one code.
        s.Append("10 alpha");
        break;
    default:
        s.AppendFormat("NT 6.%u", v.minor);
        break;
    }
}

void NameNt(const OsVersionRecord& v, bool brief, String& s) {
    if (v.major == 5) {
        if (v.minor == 0)
            Name2000(v, brief, s);
        else if (v.minor == 1)
            NameXp(v, brief, s);
        else if (v.minor == 2)
            Name2003(v, brief, s);
        else
            s.AppendFormat("NT 5.%u", v.minor);
    } else if (v.major == 6) {
        NameNt6(v, brief, s);
    } else if (v.major == 10 && v.minor == 0) {
        s.Append(IsWorkstation(v) ? "10" : "Server 2016");
    } else {
        // Versions without a name of their own are shown by number, so major 4, minor 0 reads "NT
        // 4.0".
        s.AppendFormat("NT %u.%u", v.major, v.minor);
    }
}

} // namespace

const char* OsEditionName(uint32_t productInfo) {
    for (const Edition& e : kEditions)
        if (e.type == productInfo) return e.name;
    // An empty text lets the caller append the result without a test. Type 0, an unknown edition,
    // is not in the table and ends here too. The listed names bring their own leading space.
    return "";
}

String WindowsVersionName(const OsVersionRecord& v, int flags) {
    bool brief = (flags & kOsNameShort) != 0;
    String s("Windows ");
    if (v.platform == kPlatformWin32s) {
        s.AppendFormat("%u.%u", v.major, v.minor);
    } else if (v.platform == kPlatformWin9x) {
        Name9x(v, brief, s);
    } else {
        NameNt(v, brief, s);
    }
    if (!brief) {
        if (v.platform == kPlatformNt && v.major > 5) s.Append(OsEditionName(v.productInfo));
        if (v.is64) s.Append(" x64");
    }
    if (!(flags & kOsNameNoServicePack) && !v.servicePack.IsEmpty()) {
        // The system's text may already begin with a space, as the 9x letters do (" A"), so a
        // separator is added only when it is missing.
        if (v.servicePack.Get(0) != ' ') s.AppendChar(' ');
        s.Append(v.servicePack);
    }
    // Blanks at the end of the service pack text, or a text made only of blanks, leave no trace in
    // the name.
    s.TrimRight(" \t\r\n");
    return s;
}

// Each result is a single bit, so a condition can combine several families in one mask. Versions
// that fit no family return 1, which is a bit as well. The values are matched against package
// conditions, so changing one changes what those conditions mean.
uint32_t OsFamilyCode(const OsVersionRecord& v) {
    if (v.platform == kPlatformWin32s) return 2;
    if (v.platform == kPlatformWin9x) {
        if (v.major != 4) return 1;
        // The same limits as in Name9x: 4.0 gives 4, 4.10 gives 8 and 4.90 gives 16.
        return v.minor < 10 ? 4 : v.minor < 90 ? 8 : 16;
    }
    if (v.platform != kPlatformNt) return 1;
    bool ws = IsWorkstation(v);
    if (v.major <= 3) return 32;
    if (v.major == 4) return 64;
    if (v.major == 5) {
        if (v.minor == 0) return 128;
        if (v.minor == 1) return 256;
        // A 5.2 workstation counts as XP by its product type alone, while Name2003 also asks for
        // is64 before it says XP.
        if (v.minor == 2) return ws ? 256 : 512;
        return 1;
    }
    if (v.major == 6) {
        switch (v.minor) {
        case 0:
            return ws ? 1024 : 2048;
        case 1:
            // The server of 6.1 shares 2048 with the server of 6.0, although WindowsVersionName
            // tells them apart as 2008 R2 and 2008.
            return ws ? 4096 : 2048;
        case 2:
        // 6.2 and 6.3 fall together: 8 and 8.1 share one bit, and so do the two Server 2012
        // releases.
        case 3:
            return ws ? 8192 : 16384;
        case 4:
            return 32768;
        default:
            return 1;
        }
    }
    if (v.major == 10 && v.minor == 0) return ws ? 32768 : 65536;
    return 1;
}

} // namespace vd
