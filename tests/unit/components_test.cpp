// What the component steps leave for the uninstaller, read back the way the
// uninstaller reads it, and the driver failure's text.
#include <gtest/gtest.h>

#include <string>

#include "operations/components.h"
#include "test_strings.h"
#include "uninstall/uninstall_sections.h"

using vd::String;

namespace {

TEST(ComponentRecords, MsiLineReadsBackAsThePackageAndItsLevel) {
    struct {
        std::string path; // UTF-8
        uint32_t level;
        const char* storedPath; // the narrow text form the uninstaller converts back
    } cases[] = {
        {"C:\\App\\runtime.msi", 2, "C:\\App\\runtime.msi"},
        {"C:\\a,b\\x.msi", 5, "C:\\a,b\\x.msi"}, // a comma inside the quotes
        {"C:\\Caf\xC3\xA9\\x.msi", 3, "|C:\\Caf\xC3\xA9\\x.msi"},
    };
    for (const auto& c : cases) {
        const String line = vd::MsiRemovalLine(FromUtf8(c.path), c.level);
        ASSERT_TRUE(BytesOf(line).ends_with("\r\n")) << c.path;
        String path;
        int32_t level = -1;
        ASSERT_TRUE(vd::ParseMsiLine(line, path, level)) << BytesOf(line);
        EXPECT_EQ(BytesOf(path), c.storedPath);
        EXPECT_EQ(level, int32_t(c.level));
    }
}

TEST(ComponentRecords, AppletValueIsNamedAndRemovedByThatName) {
    struct {
        std::string info, path, name;
    } cases[] = {
        {"", "C:\\App\\sub\\panel.cpl", "panel.cpl"}, // no name: the file's
        {"Vd D\xC3\xA9mo", "C:\\App\\panel.cpl", "Vd D\xC3\xA9mo"},
        {"", "C:\\Caf\xC3\xA9\\\xC3\xA9t\xC3\xA9.cpl", "\xC3\xA9t\xC3\xA9.cpl"},
    };
    for (const auto& c : cases) {
        const String name = vd::AppletValueName(FromBytes(c.info), FromUtf8(c.path));
        EXPECT_EQ(BytesOf(name), c.name);
        std::string line = BytesOf(vd::AppletRemovalLine(name));
        ASSERT_TRUE(line.ends_with("\r\n"));
        line.resize(line.size() - 2); // as Uninstall.DAT's reader hands it on
        vd::RegistryTarget key;
        String value;
        ASSERT_TRUE(vd::ParseRegistryValueLine(FromBytes(line), key, value)) << line;
        ASSERT_NE(key.root, nullptr);
        EXPECT_STREQ(key.root->shortName, "HKLM");
        EXPECT_EQ(U16(key.subKey), std::u16string(vd::kAppletKeyW));
        EXPECT_EQ(Utf8(value), c.name);
    }
}

TEST(ComponentRecords, DriverFailureNamesTheCodeAndWhy) {
    struct {
        uint32_t code;
        std::u16string systemText, line;
    } cases[] = {
        {2, u"The system cannot find the file specified.",
         u"FAILED!  Code 0x00000002: The system cannot find the file specified.\r\n"},
        {0xE000022F, u"", // no catalogue, and no text for it
         u"FAILED!  Code 0xE000022F: The INF does not contain digital signature information.\r\n"},
        {0xE000022F, u"Own words.", u"FAILED!  Code 0xE000022F: Own words.\r\n"},
        {0xE0000100, u"", u"FAILED!  Code 0xE0000100: \r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U16(vd::DriverFailureText(c.code, FromU16(c.systemText))), c.line);
}

} // namespace
