// The install side of the registry-entry lines: what each line asks to write,
// the value data of each type, the failure texts, and the [Registry2] record
// the uninstaller reads back.
#include <gtest/gtest.h>

#include <string>

#include "test_strings.h"
#include "operations/registry_entries.h"
#include "records/uninstall_data.h"
#include "uninstall/uninstall_sections.h"

using vd::RegistryEntryKind;
using vd::String;

namespace {

// The length is passed on explicitly because value data holds zero bytes: "C:" in UTF-16 is C, 0,
// colon, 0, and a string built from the pointer alone would end after the first letter.
std::string Bytes(const String& s) {
    return std::string(s.CStr(), size_t(s.Length()));
}

// The all-users mark is tested first, so an HKAU entry is named without its root being looked at.
// An entry whose root is null prints as "?", which lets the table check a failed path instead of
// dereferencing a null pointer.
std::string Where(const vd::RegistryEntry& e) {
    if (e.allUsers) return "HKAU:" + Utf8(e.subKey);
    if (!e.root) return "?:" + Utf8(e.subKey);
    return std::string(e.root->shortName) + ":" + Utf8(e.subKey);
}

// A line holding just a path asks for a key; with commas it needs exactly six fields: path, value
// name, type, data, write flag and removal flag. Two or seven fields make it Illegal. Quotes keep
// a comma inside a field, so "a,b" is one value name. The sixth field has no say here: the HKAU
// row ends in 0 and is still a Value to write.
TEST(RegistryEntryLine, WhatEachLineWrites) {
    struct {
        const char* line;
        RegistryEntryKind kind;
        const char *where, *name;
        uint32_t type;
    } cases[] = {
        {"\\HKCU\\Software\\V", RegistryEntryKind::Key, "HKCU:Software\\V", "", 0},
        {"\\HKAU\\Software\\V\\Sub", RegistryEntryKind::Key, "HKAU:Software\\V\\Sub", "", 0},
        {"\\hklm\\Software\\Caf\xC3\xA9", RegistryEntryKind::Key, "HKLM:Software\\Caf\xC3\xA9", "",
         0},
        {"", RegistryEntryKind::Skip, "", "", 0},
        {"  ", RegistryEntryKind::Skip, "", "", 0},
        {"\\HKLM\\Software\\V,Path,1,%InstallDir%,1,1", RegistryEntryKind::Value,
         "HKLM:Software\\V", "Path", 1},
        {"\\HKAU\\Software\\V,\"a,b\",4,7,1,0", RegistryEntryKind::Value, "HKAU:Software\\V", "a,b",
         4},
        {"\\HKLM\\Software\\V,,11,5,1,1", RegistryEntryKind::Value, "HKLM:Software\\V", "", 11},
        // Written only when the fifth field is exactly "1".
        {"\\HKLM\\Software\\V,Path,1,x,0,1", RegistryEntryKind::Skip, "", "", 0},
        {"\\HKLM\\Software\\V,Path,1,x,yes,1", RegistryEntryKind::Skip, "", "", 0},
        // A path without a root is a key that cannot be had.
        {"\\HKZZ\\Software\\V,Path,1,x,1,1", RegistryEntryKind::Value, "?:", "Path", 1},
        {",Path,1,x,1,1", RegistryEntryKind::Value, "?:", "Path", 1},
        {"\\HKLM\\Software\\V,Path", RegistryEntryKind::Illegal, "", "", 0},
        {"\\HKLM\\Software\\V,Path,1,x,1,1,1", RegistryEntryKind::Illegal, "", "", 0},
    };
    for (const auto& c : cases) {
        vd::RegistryEntry e = vd::ParseRegistryEntry(String(c.line));
        EXPECT_EQ(e.kind, c.kind) << c.line;
        // For Skip and Illegal lines the kind is the whole result that is checked; the blank
        // columns in those rows say nothing about the other members.
        if (c.kind != RegistryEntryKind::Key && c.kind != RegistryEntryKind::Value) continue;
        EXPECT_EQ(Where(e), c.where) << c.line;
        EXPECT_EQ(Utf8(e.valueName), c.name) << c.line;
        EXPECT_EQ(e.type, c.type) << c.line;
    }
}

// Types 1 and 2 give UTF-16 little-endian without a closing zero, so the seven characters of the
// path make 14 bytes, and %PATH% stays unexpanded. Type 3 drops blanks and reads hex pairs; if
// that fails, as with the three digits "0A0", the characters themselves are the data. Types 4 and
// 11 are little-endian numbers of 4 and 8 bytes: 42 starts with 2A, and -1 wraps to the same bytes
// as 4294967295.
TEST(RegistryEntryLine, DataOfEachType) {
    struct {
        uint32_t type;
        const char* text;
        std::string bytes;
    } cases[] = {
        {1, "C:\\Caf\xC3\xA9", std::string("C\0:\0\\\0C\0a\0f\0\xE9\0", 14)},
        {2, "%PATH%", std::string("%\0P\0A\0T\0H\0%\0", 12)},
        {3, "0A 0B", "\x0A\x0B"},
        {3, "0a0b", "\x0A\x0B"},
        {3, "\t0A\t0B ", "\x0A\x0B"},
        {3, "0A0", "0A0"}, // not pairs: its own characters
        {3, "zz", "zz"},
        {3, "", ""},
        {4, "42", std::string("\x2A\0\0\0", 4)},
        {4, "+42", std::string("\x2A\0\0\0", 4)},
        {4, "-1", "\xFF\xFF\xFF\xFF"},
        {4, "4294967295", "\xFF\xFF\xFF\xFF"},
        {4, "", std::string(4, '\0')},
        {11, "18446744073709551615", std::string(8, '\xFF')},
        {11, "4294967296", std::string("\0\0\0\0\x01\0\0\0", 8)},
        {7, "a", ""}, // another type: no data
        {0, "x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(vd::RegistryEntryData(c.type, String(c.text))), c.bytes)
            << c.type << " " << c.text;
}

// CR LF, a single LF and a single CR each end one line. After "c" the text "\r\r\n" is therefore a
// CR and then a CR LF, two breaks with an empty line between them, and the callback gets that
// empty line too. The last line needs no break to be delivered.
TEST(RegistryEntryLine, LinesInOrder) {
    std::string seen;
    vd::ForEachRegistryLine(String("a\r\nb\nc\r\r\nd"),
                            [&](const String& line) { seen += std::string(line.CStr()) + "|"; });
    EXPECT_EQ(seen, "a|b|c||d|");
}

TEST(RegistryEntryLine, FailureTexts) {
    EXPECT_EQ(Bytes(vd::IllegalEntryError(String("\\HKLM\\S,x"))),
              "Illegal registry entry: \\HKLM\\S,x\r\n");
    EXPECT_EQ(Bytes(vd::KeyCreationError(String("\\HKZZ\\S"))),
              "Failed to create registry key: \\HKZZ\\S\r\n");
    EXPECT_EQ(Bytes(vd::ValueWriteError(String("Path"), String(u"Access is denied."))),
              "Failed to create registry value \"Path\": Access is denied.\r\n");
    EXPECT_EQ(Bytes(vd::ProductKeyError(String(u"Vendor\\App"), 5, String(u"Access is denied."))),
              "Error creating registry keys at \\Software\\Vendor\\App\r\nCode 5: Access is "
              "denied.\r\n\r\n");
}

// The lines go to [Registry2] as they are; written into Uninstall.DAT and read
// back, the uninstaller's parser finds in them what the installation wrote.
TEST(RegistryEntryLine, Registry2RecordReadsBack) {
    // Keep and Later separate the last two fields: Keep is written but has 0 for removal, Later is
    // not written but has 1. The expected removals include Later and leave out Keep, so the
    // uninstaller's parser goes by the sixth field alone.
    const char* lines = "\\HKCU\\Software\\V\r\n"
                        "\\HKLM\\Software\\V,Path,1,%InstallDir%,1,1\r\n"
                        "\\HKAU\\Software\\V,\"a,b\",4,7,1,1\r\n"
                        "\\HKLM\\Software\\V,Keep,1,x,1,0\r\n"
                        "\\HKLM\\Software\\V,Later,3,0A0B,0,1"; // no CR LF at the end
    vd::UninstallData written;
    vd::RecordRegistryLines(written.registry2, String(lines));
    // Recording changes nothing in the lines except to supply the CR LF that the last one lacks.
    EXPECT_EQ(Bytes(written.registry2), std::string(lines) + "\r\n");
    // The callback returns an empty string for whatever number it is asked, so the registry lines
    // have to come back without help from any looked-up text.
    const String text = vd::UninstallDataText(written, [](int32_t) { return String(); });
    vd::UninstallData loaded;
    vd::ParseUninstallData(text.CStr(), text.Length(), loaded);
    std::string removals;
    vd::ForEachRegistryLine(loaded.registry2, [&](const String& line) {
        vd::Registry2Line r = vd::ParseRegistry2Line(line);
        // Lines without a removal leave here, before the key's root is dereferenced. The lines
        // that go on name HKAU or a known root, which is why the root pointer needs no null check
        // below.
        if (r.removal == vd::Registry2Removal::None) return;
        removals += (r.removal == vd::Registry2Removal::Value ? "value " : "key ");
        removals += (r.key.allUsers ? std::string("HKAU") : std::string(r.key.root->shortName)) +
                    ":" + Utf8(r.key.subKey) + ":" + Utf8(r.valueName) + "|";
    });
    EXPECT_EQ(removals, "key HKCU:Software\\V:|value HKLM:Software\\V:Path|"
                        "value HKAU:Software\\V:a,b|value HKLM:Software\\V:Later|");
}

} // namespace
