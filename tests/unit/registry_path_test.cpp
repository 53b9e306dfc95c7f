// Registry root names, full paths and the all-users prefix.
#include <gtest/gtest.h>

#include "core/registry_path.h"
#include "test_strings.h"

namespace vd {
namespace {

// Root names match in any letter case and must be followed by a backslash or the end of the text,
// so "\HKLMSoftware" has no root while "\HKLM" and "\HKLM\" both mean the root with an empty
// sub-key. Without a root the sub-key stays empty as well. Each path runs through the narrow and
// the UTF-16 overload, which must agree.
TEST(RegistryPath, FullPathsInBothWidths) {
    struct Case {
        const char* path;
        uint32_t root; // 0: no root
        const char* subKey;
    } cases[] = {
        {"\\HKLM\\Software\\X", kHklm, "Software\\X"},
        {"\\hklm\\Software\\X", kHklm, "Software\\X"},
        {"\\HKLM", kHklm, ""},
        {"\\HKLM\\", kHklm, ""},
        {"\\HKCU\\a", kHkcu, "a"},
        {"\\HKCR\\.txt", kHkcr, ".txt"},
        {"\\HKU\\S-1-5-18\\x", kHku, "S-1-5-18\\x"},
        {"\\hkcc\\System", 0x80000005, "System"},
        {"\\HKDD", 0x80000006, ""},
        {"\\HKXX\\Software", 0, ""},
        {"\\HKLMSoftware", 0, ""},
        {"HKLM\\Software", 0, ""}, // a path needs its leading backslash
        {"\\HKL", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        String sub;
        const RegistryRoot* r = SplitRegistryPath(c.path, sub);
        // A null result is turned into 0, which the table uses for "no root"; no root listed here
        // has 0 as its handle.
        EXPECT_EQ(r ? r->handle : 0, c.root) << c.path;
        EXPECT_STREQ(sub.CStr(), c.subKey) << c.path;
        String wide = Utf16FromUtf8(c.path), subW;
        r = SplitRegistryPath(wide.WStr(), subW);
        EXPECT_EQ(r ? r->handle : 0, c.root) << c.path;
        EXPECT_EQ(Utf8(subW), c.subKey) << c.path;
    }
}

// This split is looser at the front than SplitRegistryPath: the leading backslash is optional and
// long names such as HKEY_LOCAL_MACHINE are accepted. It is stricter at the end, since a bare
// "HKLM" does not count. On failure the rest is the whole input, so a caller can go on with the
// text unchanged, whereas SplitRegistryPath leaves its output empty.
TEST(RegistryPath, RootNames) {
    struct Case {
        const char* text;
        uint32_t root;
        const char* rest;
    } cases[] = {
        {"HKLM\\Software\\Vendor\\Value", kHklm, "Software\\Vendor\\Value"},
        {"HKEY_LOCAL_MACHINE\\Software", kHklm, "Software"},
        {"\\HKCU\\Software", kHkcu, "Software"},
        {"hkey_users\\.DEFAULT", kHku, ".DEFAULT"},
        {"HKU\\x", kHku, "x"},
        {"HKLM", 0, "HKLM"},                         // a name needs its backslash
        {"\\HKXX\\Software", 0, "\\HKXX\\Software"}, // the backslash is put back
        {"HKLMX\\a", 0, "HKLMX\\a"},
    };
    for (const Case& c : cases) {
        String rest;
        const RegistryRoot* r = SplitRootName(c.text, rest);
        EXPECT_EQ(r ? r->handle : 0, c.root) << c.text;
        EXPECT_STREQ(rest.CStr(), c.rest) << c.text;
        String wide = Utf16FromUtf8(c.text), restW;
        r = SplitRootName(wide.WStr(), restW);
        EXPECT_EQ(r ? r->handle : 0, c.root) << c.text;
        EXPECT_EQ(Utf8(restW), c.rest) << c.text;
    }
}

// The prefix needs a backslash on both sides: "\HKAU" and "HKAU\Software" are refused and leave
// the relative path empty. Code that accepts both kinds of path has to call this as well as
// SplitRegistryPath, because neither recognizes the other's names.
TEST(RegistryPath, AllUsersPrefix) {
    struct Case {
        const char* path;
        bool allUsers;
        const char* relative;
    } cases[] = {
        {"\\HKAU\\Software\\Vendor", true, "Software\\Vendor"},
        {"\\hkau\\x", true, "x"},
        {"\\HKAU", false, ""},
        {"\\HKCU\\Software", false, ""},
        {"HKAU\\Software", false, ""},
    };
    for (const Case& c : cases) {
        String rel;
        EXPECT_EQ(SplitAllUsersPath(c.path, rel), c.allUsers) << c.path;
        EXPECT_STREQ(rel.CStr(), c.relative) << c.path;
        String wide = Utf16FromUtf8(c.path), relW;
        EXPECT_EQ(SplitAllUsersPath(wide.WStr(), relW), c.allUsers) << c.path;
        EXPECT_EQ(Utf8(relW), c.relative) << c.path;
    }
    // "\HKAU\" is never taken for a root.
    String sub;
    EXPECT_EQ(SplitRegistryPath("\\HKAU\\Software", sub), nullptr);
}

// The text is cut at its last backslash. "Software\A\" therefore gives an empty value name, which
// in the registry means the key's default value, and a text without a backslash is all value name
// with an empty key.
TEST(RegistryPath, KeyAndValueName) {
    struct Case {
        const char* path;
        const char* key;
        const char* value;
    } cases[] = {
        {"Software\\A\\Value", "Software\\A", "Value"},
        {"Software\\A\\", "Software\\A", ""},
        {"Value", "", "Value"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        String key, value;
        SplitKeyAndValue(c.path, key, value);
        EXPECT_STREQ(key.CStr(), c.key) << c.path;
        EXPECT_STREQ(value.CStr(), c.value) << c.path;
    }
}

// A name counts as a user's hive unless it is .DEFAULT or ends in _Classes, both in any letter
// case. It is a rule of exclusion, not a check for a well-formed SID: ".DEFAULTX" passes because
// .DEFAULT must match as a whole. The _Classes names are left out because they hold per-user class
// registrations, not a user's main hive.
TEST(RegistryPath, UserHiveNames) {
    struct Case {
        const char16_t* name;
        bool isHive;
    } cases[] = {
        {u"S-1-5-21-1-2-3-1000", true},
        {u".DEFAULT", false},
        {u".default", false},
        {u"S-1-5-21-1-2-3-1000_Classes", false},
        {u"S-1-5-21-1-2-3-1000_classes", false},
        {u"_Classes", false},
        {u"S-1-5-18", true},
        {u".DEFAULTX", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUserHiveName(c.name), c.isHive) << Utf8(String(c.name));
}

// The text uses the long root name and ends in one backslash, whether or not the sub-key already
// had one. An empty sub-key adds no second backslash after the root.
TEST(RegistryPath, PathText) {
    const RegistryRoot* hklm = RegistryRootByHandle(kHklm);
    // Stops the test here if the root is not found, so that no null root reaches RegistryPathText.
    ASSERT_NE(hklm, nullptr);
    EXPECT_EQ(Utf8(RegistryPathText(hklm, u"Software\\X")), "HKEY_LOCAL_MACHINE\\Software\\X\\");
    EXPECT_EQ(Utf8(RegistryPathText(hklm, u"Software\\X\\")), "HKEY_LOCAL_MACHINE\\Software\\X\\");
    EXPECT_EQ(Utf8(RegistryPathText(hklm, u"")), "HKEY_LOCAL_MACHINE\\");
    EXPECT_EQ(RegistryRootByHandle(0x80000004), nullptr); // HKEY_PERFORMANCE_DATA is not ours
}

} // namespace
} // namespace vd
