// The section lines of Uninstall.DAT the uninstaller undoes: [Registry],
// [Registry2] and [MSI] ([Firewall] lines are the package's firewall rules).
#include <gtest/gtest.h>

#include <string>

#include "test_strings.h"
#include "uninstall/uninstall_sections.h"

using vd::Registry2Removal;
using vd::String;

namespace {

// "HKLM:sub" or "HKAU:sub" for a target, "" for none.
std::string Where(const vd::RegistryTarget& t) {
    // The all-users case is settled before root is looked at, and root is followed only after the
    // null test.
    if (t.allUsers) return "HKAU:" + Utf8(t.subKey);
    if (!t.root) return "";
    return std::string(t.root->shortName) + ":" + Utf8(t.subKey);
}

// The root name is matched without regard to case and comes back in its usual spelling. A line
// ending in a backslash names the default value, while a path with nothing between root and value
// is refused.
TEST(RegistrySection, SplitAtTheLastBackslash) {
    struct {
        const char* line;
        bool ok;
        const char *key, *value;
    } cases[] = {
        {"\\HKLM\\Software\\Microsoft\\Cpls\\demo", true, "HKLM:Software\\Microsoft\\Cpls", "demo"},
        {"\\hkcu\\Software\\V\\", true, "HKCU:Software\\V", ""}, // the default value
        {"\\HKLM\\Software\\V\\caf\xC3\xA9", true, "HKLM:Software\\V", "caf\xC3\xA9"},
        {"\\HKLM\\value", false, "", "value"}, // no key below the root
        {"\\HKXX\\Software\\v", false, "", "v"},
        {"Software\\V\\v", false, "", "v"},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        vd::RegistryTarget key;
        String value;
        EXPECT_EQ(vd::ParseRegistryValueLine(String(c.line), key, value), c.ok) << c.line;
        if (c.ok) EXPECT_EQ(Where(key), c.key) << c.line;
        // The value name is checked for refused lines too: "\HKLM\value" fails but still gives
        // "value".
        EXPECT_EQ(Utf8(value), c.value) << c.line;
    }
}

// Blanks are trimmed around a field but kept inside quotes, where a comma is also plain text.
// Anything between a closing quote and the next comma is dropped, so "q" junk gives q.
TEST(Registry2Section, Fields) {
    struct {
        const char* line;
        const char* fields; // joined by "|"
    } cases[] = {
        {"a,b,c", "a|b|c"},
        {"  a , b ,c  ", "a|b|c"},
        {"\"a,b\",\" c \"", "a,b| c "},
        {"\"say \"\"hi\"\"\",x", "say \"hi\"|x"},
        {"\"q\" junk ,x", "q|x"},
        {",,", "||"},
        {"", ""},
        {"\"open", "open"},
    };
    for (const auto& c : cases) {
        vd::Vector<String> fields = vd::SplitRegistryEntryFields(String(c.line));
        std::string joined;
        // The separator depends on the index, not on the text so far, so empty fields stay
        // visible: ",," has three and gives "||".
        for (int32_t i = 0; i < fields.Count(); i++)
            joined += (i ? "|" : "") + std::string(fields[i].CStr());
        EXPECT_EQ(joined, c.fields) << c.line;
    }
}

// A line that is only a key path asks for the key to go if empty, and it must name something below
// the root. A line with fields removes a value only if it has exactly six and the last is 1; five,
// seven or a last 0 remove nothing. Quotes matter for that count: in the row with "a,b" and "x,y",
// splitting at every comma would give eight fields. The fifth field does not decide, as the same
// row has 0 there.
TEST(Registry2Section, WhatEachLineRemoves) {
    struct {
        const char* line;
        Registry2Removal removal;
        const char *key, *value;
    } cases[] = {
        {"\\HKLM\\Software\\Vendor\\Product", Registry2Removal::EmptyKey,
         "HKLM:Software\\Vendor\\Product", ""},
        {"  \\HKCU\\Software\\V  ", Registry2Removal::EmptyKey, "HKCU:Software\\V", ""},
        {"\\HKAU\\Software\\V\\P", Registry2Removal::EmptyKey, "HKAU:Software\\V\\P", ""},
        {"\\HKLM\\Software\\Caf\xC3\xA9", Registry2Removal::EmptyKey, "HKLM:Software\\Caf\xC3\xA9",
         ""},
        // One backslash is no key path; a root alone is never taken.
        {"\\HKLM", Registry2Removal::None, "", ""},
        {"\\HKLM\\", Registry2Removal::None, "", ""},
        {"HKLM\\Software", Registry2Removal::None, "", ""},
        {"\\HKLM\\Software\\V,Path,1,C:\\App,1,1", Registry2Removal::Value, "HKLM:Software\\V",
         "Path"},
        {"\\HKAU\\Software\\V,\"a,b\",1,\"x,y\",0,1", Registry2Removal::Value, "HKAU:Software\\V",
         "a,b"},
        {"\\HKLM\\Software\\V,,1,x,1, 1 ", Registry2Removal::Value, "HKLM:Software\\V", ""},
        {"\\HKLM\\Software\\V,Path,1,C:\\App,1,0", Registry2Removal::None, "", ""},
        {"\\HKLM\\Software\\V,Path,1,C:\\App,1", Registry2Removal::None, "", ""},
        {"\\HKLM\\Software\\V,Path,1,C:\\App,1,1,1", Registry2Removal::None, "", ""},
        {"\\HKZZ\\Software\\V,Path,1,x,1,1", Registry2Removal::None, "", ""},
        {"", Registry2Removal::None, "", ""},
    };
    for (const auto& c : cases) {
        vd::Registry2Line line = vd::ParseRegistry2Line(String(c.line));
        EXPECT_EQ(line.removal, c.removal) << c.line;
        // Where nothing is removed, key and name carry no meaning and are not compared.
        if (c.removal == Registry2Removal::None) continue;
        EXPECT_EQ(Where(line.key), c.key) << c.line;
        EXPECT_EQ(Utf8(line.valueName), c.value) << c.line;
    }
}

// The path must be quoted and not empty, then come a comma and a number that runs to the end apart
// from blanks. The quotes let "C:\a,b\x.msi" keep its comma, and "2x" is refused instead of being
// read as 2.
TEST(MsiSection, QuotedPathAndLevel) {
    struct {
        const char* line;
        bool ok;
        const char* path;
        int32_t level;
    } cases[] = {
        {"\"C:\\App\\redist.msi\",2", true, "C:\\App\\redist.msi", 2},
        {" \"C:\\a,b\\x.msi\" , 3 ", true, "C:\\a,b\\x.msi", 3},
        {"\"C:\\x.msi\",", false},
        {"\"C:\\x.msi\",2x", false},
        {"\"C:\\x.msi\" 2", false},
        {"C:\\x.msi,2", false},
        {"\"\",2", false},
        {"\"C:\\x.msi", false},
        {"", false},
    };
    for (const auto& c : cases) {
        String path;
        // No row expects -1, so an accepted line has to set the level itself.
        int32_t level = -1;
        ASSERT_EQ(vd::ParseMsiLine(String(c.line), path, level), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_STREQ(path.CStr(), c.path);
        EXPECT_EQ(level, c.level);
    }
}

} // namespace
