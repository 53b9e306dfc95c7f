// The registry entries and file associations on a real registry: what a run
// writes, what it collects in its errors, and what it records for removal.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/registry.h"
#include "core/win.h"
#include "operations/file_associations.h"
#include "operations/install_state.h"
#include "operations/registry_entries.h"
#include "test_strings.h"

using namespace vd;

namespace {

// A run of its own, with its keys below HKCU and HKCR named after the process,
// removed with the system's own tree deletion.
class RegistryOperations : public ::testing::Test {
  protected:
    // state_ is built from settings_ and followUps_, so both must be declared before it. The tests
    // fill settings_ later, and the run still sees that through state_.
    RegistryOperations() : state_(settings_, followUps_) {}
    void SetUp() override {
        // One name serves as product name, key name, extension and file type, so TearDown can find
        // what a test wrote from name_ alone. The process id keeps simultaneous runs apart.
        name_ = "VdOps" + std::to_string(GetCurrentProcessId());
        state_.variables.productName = FromUtf8(name_);
        state_.variables.installDir = String(u"C:\\Ops");
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, W(FromUtf8("Software\\" + name_).WStr()));
        for (const std::string& sub : {"." + name_, name_ + ".Doc"})
            RegDeleteTreeW(HKEY_CLASSES_ROOT, W(FromUtf8(sub).WStr()));
    }
    // A missing key and a missing value both read as "(none)", which keeps them apart from an
    // empty string. kRegOpenOnly makes sure that looking does not create the key.
    std::string Text(HKEY root, const std::string& key, const char16_t* value) {
        RegistryKey k;
        String out;
        if (k.Open(root, FromUtf8(key).WStr(), kRegOpenOnly, kRegAccessRead) == kRegOpenFailed ||
            !k.ReadString(value, out))
            return "(none)";
        return Utf8(out);
    }

    InstallSettings settings_;
    SilentFileFollowUps followUps_;
    InstallState state_;
    std::string name_;
};

TEST_F(RegistryOperations, EntriesWrittenFailuresCollectedLinesRecorded) {
    const std::string key = "\\HKCU\\Software\\" + name_;
    // Fields are key, value name, type, data and two switches; a 0 in the first switch leaves the
    // entry out. The bad root stands before the illegal line, whose message then shows that a
    // failed entry does not stop the run.
    const std::string lines = key + ",Name,1,%ProductName%!,1,1\r\n" + // expanded
                              key + ",Raw,2,%ProductName%,1,1\r\n" +   // kept
                              key + ",Count,4,-2,1,1\r\n" +            // a DWORD
                              key + ",Skipped,1,x,0,1\r\n" +           // not now
                              key + "\\Sub\r\n" +                      // a key alone
                              "\\HKZZ\\Software\\X,v,1,x,1,1\r\n" +    // no such root
                              key + ",too,few\r\n";                    // illegal
    settings_.RegistryLines = FromBytes(lines);
    InstallRegistryEntries(state_);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\" + name_, u"Name"), name_ + "!");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\" + name_, u"Raw"), "%ProductName%");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Software\\" + name_, u"Skipped"), "(none)");
    RegistryKey k;
    uint32_t count = 0;
    ASSERT_NE(k.Open(HKEY_CURRENT_USER, FromUtf8("Software\\" + name_).WStr(), kRegOpenOnly,
                     kRegAccessRead),
              kRegOpenFailed);
    EXPECT_TRUE(k.ReadDword(u"Count", count));
    // -2 wraps to 32 bits: 4294967296 - 2 = 4294967294, which is 0xFFFFFFFE.
    EXPECT_EQ(count, 0xFFFFFFFEu);
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER,
                                  FromUtf8("Software\\" + name_ + "\\Sub").WStr(), kRegExistsRead));
    // Messages follow the order of the lines. A failed key is named without its value, an illegal
    // entry is quoted whole, and the skipped entry gives no message.
    EXPECT_EQ(BytesOf(state_.errors), "Failed to create registry key: \\HKZZ\\Software\\X\r\n"
                                      "Illegal registry entry: " +
                                          key + ",too,few\r\n");
    // The record is the input unchanged, with the skipped, failed and illegal lines still in it.
    EXPECT_EQ(BytesOf(state_.uninstallData.registry2), lines);
}

TEST_F(RegistryOperations, AssociationSavesTheDefaultItReplaces) {
    const std::string ext = "." + name_, doc = name_ + ".Doc";
    RegistryKey existing;
    ASSERT_NE(existing.Open(HKEY_CLASSES_ROOT, FromUtf8(ext).WStr(), {}, kRegAccessWrite),
              kRegOpenFailed);
    ASSERT_TRUE(existing.WriteString(u"", u"Older.Type"));
    existing.CloseAll();
    FileAssociation& a = settings_.FileAssociations.Append();
    a.mode = 1;
    a.extension = FromBytes(name_); // the "." is added
    a.fileType = FromBytes(doc);
    a.verb = String("open");
    a.verbLabel = String("&Open");
    // %InstallDir% is expanded, while "%1" must survive for the shell, which puts the opened file
    // there.
    a.command = String("\"%InstallDir%\\a.exe\" \"%1\"");
    a.icon = String("a.ico");
    FileAssociation& none = settings_.FileAssociations.Append();
    none.extension = FromBytes(name_ + "none"); // no key and no type asked: only logged
    InstallFileAssociations(state_);
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, ext, u""), doc);
    // The old default moves to a value named after the product, here name_ and " Backup", before
    // the new type replaces it.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, ext, FromUtf8(name_ + " Backup").WStr()), "Older.Type");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, doc + "\\DefaultIcon", u""), "C:\\Ops\\a.ico");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, doc + "\\shell", u""), "open");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, doc + "\\shell\\open", u""), "&Open");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, doc + "\\shell\\open\\command", u""),
              "\"C:\\Ops\\a.exe\" \"%1\"");
    EXPECT_EQ(BytesOf(state_.errors), "");
    // A single line: the entry that was only logged leaves no record. The icon is recorded as
    // given, "a.ico", though the registry holds the full path.
    EXPECT_EQ(BytesOf(state_.uninstallData.associations),
              ext + "~!~" + doc + "~!~open~!~a.ico\r\n");
}

// The extension's key exists but has no default value, and the entry names no file type, so there
// is no type to put the verb under.
TEST_F(RegistryOperations, AssociationWithoutAnyTypeFails) {
    const std::string ext = "." + name_;
    RegistryKey existing;
    ASSERT_NE(existing.Open(HKEY_CLASSES_ROOT, FromUtf8(ext).WStr(), {}, kRegAccessWrite),
              kRegOpenFailed);
    existing.CloseAll();
    FileAssociation& a = settings_.FileAssociations.Append();
    a.extension = FromBytes(ext);
    a.verb = String("open");
    a.command = String("x.exe");
    InstallFileAssociations(state_);
    // The extension was given with its "." this time, and the message shows that no second one is
    // added.
    EXPECT_EQ(BytesOf(state_.errors), "Association failed/no label:  \"" + ext + "\".\r\n\r\n");
    EXPECT_EQ(BytesOf(state_.uninstallData.associations), "");
}

} // namespace
