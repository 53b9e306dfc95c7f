// Windows version names and family codes from version records.
#include <gtest/gtest.h>

#include "core/osname.h"

namespace vd {
namespace {

// One row of version data. The flags at the end have defaults, so a row can stop after the service
// pack; a row that needs a later flag must spell out those before it, as the R2 row does with
// three false values.
struct Rec {
    uint32_t platform, major, minor, build;
    uint32_t productType; // 1 workstation, 3 server
    uint32_t suite;
    // The edition number. For Windows 7 and 10 rows, 1 gives Ultimate and 48 Professional. With 0,
    // the edition comes from the suite bits and product type where the version has such words.
    uint32_t productInfo;
    bool is64;
    const char* servicePack;
    bool mediaCenter = false, tabletPc = false, starter = false, serverR2 = false;
};

// Turns a row into the record the name functions take. A field added to Rec must be copied here
// too, or the rows that set it would have no effect.
OsVersionRecord Make(const Rec& r) {
    OsVersionRecord v;
    v.platform = r.platform;
    v.major = r.major;
    v.minor = r.minor;
    v.build = r.build;
    v.productType = r.productType;
    v.suiteMask = r.suite;
    v.productInfo = r.productInfo;
    v.is64 = r.is64;
    v.servicePack.Assign(r.servicePack);
    v.mediaCenter = r.mediaCenter;
    v.tabletPc = r.tabletPc;
    v.starter = r.starter;
    v.serverR2 = r.serverR2;
    return v;
}

// Short names that keep each table row readable.
constexpr uint32_t NT = kPlatformNt, K9X = kPlatformWin9x, W32S = kPlatformWin32s;
constexpr uint32_t WS = 1, SRV = 3;

// Each record is named in three forms. The full order is version, edition, "x64", service pack.
// The short form drops edition and "x64" but keeps the service pack; the third form drops just the
// service pack. "R2" belongs to the version, so it survives in the short form.
TEST(OsName, FullShortAndWithoutServicePack) {
    struct Case {
        // Some rows differ in one field on purpose. Build 2222 makes Windows 98 "SE" and 1998 does
        // not; build 1111 makes Windows 95 "OSR2" and 950 does not. Version 5.2 is Windows XP x64
        // for a 64-bit workstation but Server 2003 for a server. With both the Datacenter and
        // Enterprise suite bits set, Datacenter wins.
        Rec rec;
        const char* full;
        const char* brief; // kOsNameShort
        const char* noSp;  // kOsNameNoServicePack
    } cases[] = {
        {{NT, 10, 0, 19045, WS, 0, 48, true, ""},
         "Windows 10 Professional x64",
         "Windows 10",
         "Windows 10 Professional x64"},
        {{NT, 6, 1, 7601, WS, 0, 1, false, "Service Pack 1"},
         "Windows 7 Ultimate Service Pack 1",
         "Windows 7 Service Pack 1",
         "Windows 7 Ultimate"},
        {{K9X, 4, 10, 2222, 0, 0, 0, false, " A "},
         "Windows 98 SE A",
         "Windows 98 A",
         "Windows 98 SE"},
        {{K9X, 4, 10, 1998, 0, 0, 0, false, ""}, "Windows 98", "Windows 98", "Windows 98"},
        {{K9X, 4, 0, 1111, 0, 0, 0, false, ""}, "Windows 95 OSR2", "Windows 95", "Windows 95 OSR2"},
        {{K9X, 4, 0, 950, 0, 0, 0, false, ""}, "Windows 95", "Windows 95", "Windows 95"},
        {{K9X, 4, 90, 3000, 0, 0, 0, false, ""}, "Windows ME", "Windows ME", "Windows ME"},
        {{K9X, 5, 1, 0, 0, 0, 0, false, ""}, "Windows 9x 5.1", "Windows 9x 5.1", "Windows 9x 5.1"},
        {{W32S, 1, 30, 0, 0, 0, 0, false, ""}, "Windows 1.30", "Windows 1.30", "Windows 1.30"},
        {{NT, 5, 0, 2195, WS, 0, 0, false, "Service Pack 4"},
         "Windows 2000 Professional Service Pack 4",
         "Windows 2000 Service Pack 4",
         "Windows 2000 Professional"},
        {{NT, 5, 1, 2600, WS, kSuitePersonal, 0, false, "Service Pack 3"},
         "Windows XP Home Service Pack 3",
         "Windows XP Service Pack 3",
         "Windows XP Home"},
        {{NT, 5, 2, 3790, WS, 0, 0, true, "Service Pack 2"},
         "Windows XP Professional x64 Service Pack 2",
         "Windows XP Service Pack 2",
         "Windows XP Professional x64"},
        {{NT, 5, 2, 3790, SRV, kSuiteEnterprise, 0, false, "", false, false, false, true},
         "Windows Server 2003 R2 Enterprise",
         "Windows Server 2003 R2",
         "Windows Server 2003 R2 Enterprise"},
        {{NT, 6, 0, 6002, WS, kSuitePersonal, 0, false, "Service Pack 2"},
         "Windows Vista Home Service Pack 2",
         "Windows Vista Service Pack 2",
         "Windows Vista Home"},
        {{NT, 6, 0, 6002, SRV, kSuiteDatacenter | kSuiteEnterprise, 0, true, ""},
         "Windows Server 2008 Datacenter x64",
         "Windows Server 2008",
         "Windows Server 2008 Datacenter x64"},
        {{NT, 6, 3, 9600, SRV, 0, 7, true, ""},
         "Windows Server 2012 R2 Server Standard x64",
         "Windows Server 2012 R2",
         "Windows Server 2012 R2 Server Standard x64"},
        {{NT, 10, 0, 17763, SRV, 0, 8, true, ""},
         "Windows Server 2016 Datacenter x64",
         "Windows Server 2016",
         "Windows Server 2016 Datacenter x64"},
    };
    for (const Case& c : cases) {
        OsVersionRecord v = Make(c.rec);
        // Called without a form, the function gives the full name. All three checks print that
        // full name on failure, which identifies the row.
        EXPECT_STREQ(WindowsVersionName(v).CStr(), c.full) << c.full;
        EXPECT_STREQ(WindowsVersionName(v, kOsNameShort).CStr(), c.brief) << c.full;
        EXPECT_STREQ(WindowsVersionName(v, kOsNameNoServicePack).CStr(), c.noSp) << c.full;
    }
}

// The version and edition words of every branch (full form, no service pack).
TEST(OsName, VersionBranches) {
    // Version numbers without a name of their own are printed as they are, such as "Windows NT
    // 5.3". The edition is still added to them, as the 11.2 row shows. An edition number that is
    // not listed, such as 19, adds no word, so the name stays "Windows 7".
    struct Case {
        Rec rec;
        const char* name;
    } cases[] = {
        {{NT, 5, 0, 0, SRV, kSuiteEnterprise, 0, false, ""}, "Windows 2000 Advanced Server"},
        {{NT, 5, 0, 0, SRV, kSuiteDatacenter, 0, false, ""}, "Windows 2000 Datacenter Server"},
        {{NT, 5, 0, 0, SRV, 0, 0, false, ""}, "Windows 2000 Server"},
        {{NT, 5, 1, 0, WS, kSuiteEmbedded, 0, false, ""}, "Windows XP Professional Embedded"},
        {{NT, 5, 1, 0, WS, 0, 0, false, "", true, true},
         "Windows XP Professional Media Center Tablet PC"},
        {{NT, 5, 1, 0, WS, 0, 0, false, "", false, false, true}, "Windows XP Professional Starter"},
        {{NT, 5, 2, 0, SRV, kSuiteStorageServer, 0, false, ""}, "Windows Storage Server 2003"},
        {{NT, 5, 2, 0, SRV, kSuiteBlade, 0, false, ""}, "Windows Server 2003 Web"},
        {{NT, 5, 2, 0, SRV, kSuiteComputeServer, 0, true, ""},
         "Windows Server 2003 Compute Cluster x64"},
        {{NT, 5, 2, 0, SRV, kSuiteDatacenter, 0, false, ""}, "Windows Server 2003 Datacenter"},
        {{NT, 5, 3, 0, WS, 0, 0, false, ""}, "Windows NT 5.3"},
        // With a known edition, the Vista and 2008 suite words give way to it.
        {{NT, 6, 0, 0, WS, kSuitePersonal, 3, false, ""}, "Windows Vista Home Premium"},
        {{NT, 6, 0, 0, SRV, kSuiteDatacenter, 8, false, ""}, "Windows Server 2008 Datacenter"},
        {{NT, 6, 1, 0, SRV, kSuiteEnterprise, 0, false, ""}, "Windows Server 2008 R2 Enterprise"},
        {{NT, 6, 1, 0, WS, 0, 19, false, ""}, "Windows 7"}, // unlisted edition type
        {{NT, 6, 2, 0, WS, 0, 0, false, ""}, "Windows 8"},
        {{NT, 6, 2, 0, SRV, 0, 0, false, ""}, "Windows Server 2012"},
        {{NT, 6, 3, 0, WS, 0, 0, false, ""}, "Windows 8.1"},
        {{NT, 6, 4, 0, WS, 0, 0, false, ""}, "Windows 10 alpha"},
        {{NT, 6, 5, 0, WS, 0, 0, false, ""}, "Windows NT 6.5"},
        {{NT, 4, 0, 0, WS, 0, 0, false, ""}, "Windows NT 4.0"},
        {{NT, 11, 2, 0, WS, 0, 64, false, ""}, "Windows NT 11.2 Cluster Server (without Hyper-V)"},
    };
    // A known edition number replaces the suite word: Vista with kSuitePersonal and edition 3 is
    // "Home Premium", not "Home Home Premium". With edition 0, as in the 2008 R2 row, the suite
    // word is used.
    for (const Case& c : cases)
        EXPECT_STREQ(WindowsVersionName(Make(c.rec)).CStr(), c.name) << c.name;
}

TEST(OsName, ServicePackSpacingAndTrailingBlanks) {
    // The text has one blank before and two after. The name must have a single space before
    // "Service" and none at the end, so the joining code cannot simply add a space and the raw
    // text.
    OsVersionRecord v = Make({NT, 6, 1, 0, WS, 0, 0, false, " Service Pack 1  "});
    EXPECT_STREQ(WindowsVersionName(v).CStr(), "Windows 7 Service Pack 1");
    // Blanks alone count as no service pack and leave no trailing space.
    v.servicePack.Assign("   ");
    EXPECT_STREQ(WindowsVersionName(v).CStr(), "Windows 7");
}

// Each family has its own power of two, and 1 stands for a version that fits none. The rows sit on
// the borders: on the 9x platform, minor 0 to 9 gives 4, 10 to 89 gives 8, and 90 gives 16.
// Product type 2 counts as a server, like 3. Version 5.2 on a workstation shares 256 with 5.1, and
// 6.4 gives 32768 even for a server.
TEST(OsName, FamilyCodes) {
    struct Case {
        uint32_t platform, major, minor, productType, code;
    } cases[] = {
        {W32S, 1, 30, 0, 2},     {K9X, 4, 0, 0, 4},      {K9X, 4, 9, 0, 4},
        {K9X, 4, 10, 0, 8},      {K9X, 4, 89, 0, 8},     {K9X, 4, 90, 0, 16},
        {K9X, 5, 0, 0, 1},       {NT, 3, 51, WS, 32},    {NT, 4, 0, WS, 64},
        {NT, 5, 0, SRV, 128},    {NT, 5, 1, WS, 256},    {NT, 5, 2, WS, 256},
        {NT, 5, 2, SRV, 512},    {NT, 5, 3, WS, 1},      {NT, 6, 0, WS, 1024},
        {NT, 6, 0, SRV, 2048},   {NT, 6, 1, SRV, 2048},  {NT, 6, 1, WS, 4096},
        {NT, 6, 2, WS, 8192},    {NT, 6, 3, WS, 8192},   {NT, 6, 2, SRV, 16384},
        {NT, 6, 3, 2, 16384},    {NT, 6, 4, SRV, 32768}, {NT, 10, 0, WS, 32768},
        {NT, 10, 0, SRV, 65536}, {NT, 6, 5, WS, 1},      {NT, 10, 1, WS, 1},
        {NT, 11, 0, WS, 1},
    };
    for (const Case& c : cases) {
        // Filled by hand, since a row has just these four fields; the others keep the record's
        // defaults.
        OsVersionRecord v;
        v.platform = c.platform;
        v.major = c.major;
        v.minor = c.minor;
        v.productType = c.productType;
        EXPECT_EQ(OsFamilyCode(v), c.code) << c.platform << " " << c.major << "." << c.minor;
    }
}

TEST(OsName, VersionTests) {
    // One record is changed step by step through this test, so each check relies on the fields set
    // before it. Moving a block means setting platform, major and minor again.
    OsVersionRecord v;
    v.platform = K9X;
    v.major = 4;
    // Minor 0 is Windows 95 and 10 is Windows 98; 90, tested next, is Windows ME and must be
    // refused.
    for (uint32_t minor : {0u, 10u}) {
        v.minor = minor;
        EXPECT_TRUE(IsWin95OrFirst98(v));
    }
    v.minor = 90;
    EXPECT_FALSE(IsWin95OrFirst98(v));
    EXPECT_FALSE(IsNtFamily(v));
    // The platform changes together with the version: 6.0 on NT passes the NT 6 test and fails the
    // Windows 95 and 98 one.
    v.platform = NT;
    v.major = 6;
    v.minor = 0;
    EXPECT_TRUE(IsNt6OrLater(v));
    EXPECT_FALSE(IsWin95OrFirst98(v));
    // Windows 7 is 6.1: Vista is before it, 10.0 after.
    struct Case {
        // The major number must be compared before the minor. 10.0 passes although its minor is
        // below 1, and 5.2 fails although its minor is above. The last row has the numbers 6.1 on
        // the 9x platform and must fail, so the platform counts too.
        uint32_t platform, major, minor;
        bool seven;
    } cases[] = {{NT, 6, 0, false}, {NT, 6, 1, true},  {NT, 6, 3, true},
                 {NT, 10, 0, true}, {NT, 5, 2, false}, {K9X, 6, 1, false}};
    for (const Case& c : cases) {
        v.platform = c.platform;
        v.major = c.major;
        v.minor = c.minor;
        EXPECT_EQ(IsWindows7OrLater(v), c.seven) << c.major << "." << c.minor;
    }
}

} // namespace
} // namespace vd
