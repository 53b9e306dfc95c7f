#include "settings_encoder.h"

#include <bit>
#include <cstring>
#include <string>

#include "compress.h"
#include "package/blowfish.h"
#include "package/checksum.h"
#include "package/scramble.h"
#include "package_writer.h"

namespace vd::builder {
namespace {

// The decoder refuses VarStrings longer than this.
constexpr std::uint32_t kMaxVarString = 0x40000000u;
constexpr std::uint32_t kMaxSettingsBlock = 52428799u;

[[noreturn]] void Refuse(const char* field, const std::string& why) {
    throw WriteError(std::string("setting ") + field + ": " + why);
}

std::uint32_t LengthOf(const String& s) {
    return static_cast<std::uint32_t>(s.Length());
}

} // namespace

void StreamWriter::U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void StreamWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void StreamWriter::U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
}

void StreamWriter::F64(double v) {
    U64(std::bit_cast<std::uint64_t>(v));
}

void StreamWriter::Raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
}

void StreamWriter::Stamp(const DateTime& stamp) {
    std::uint8_t bytes[24];
    DateTimeToBytes(stamp, bytes);
    Raw(bytes, sizeof bytes);
}

void StreamWriter::VarString(const String& s, const char* field) {
    std::uint32_t n = LengthOf(s);
    if (n > kMaxVarString) Refuse(field, "longer than 1 GiB");
    if (n <= 254) {
        U8(static_cast<std::uint8_t>(n));
    } else if (n <= 0xFFFF && (n & 0xFF) != 0xFF) {
        // A low byte of 255 after the 255 prefix would read as the 4-byte form.
        U8(0xFF);
        U16(static_cast<std::uint16_t>(n));
    } else {
        U8(0xFF);
        U8(0xFF);
        U32(n);
    }
    Raw(s.Bytes(), n);
}

void StreamWriter::String8(const String& s, const char* field) {
    if (LengthOf(s) > 0xFF) Refuse(field, "longer than 255 bytes");
    U8(static_cast<std::uint8_t>(s.Length()));
    Raw(s.Bytes(), LengthOf(s));
}

void StreamWriter::String16(const String& s, const char* field) {
    if (LengthOf(s) > 0xFFFF) Refuse(field, "longer than 65,535 bytes");
    U16(static_cast<std::uint16_t>(s.Length()));
    Raw(s.Bytes(), LengthOf(s));
}

void StreamWriter::String32(const String& s, const char* field) {
    (void)field; // any String length fits
    U32(LengthOf(s));
    Raw(s.Bytes(), LengthOf(s));
}

void StreamWriter::CString(const String& s, const char* field) {
    if (std::memchr(s.Bytes(), 0, LengthOf(s))) Refuse(field, "contains a zero byte");
    Raw(s.Bytes(), LengthOf(s));
    U8(0);
}

void StreamWriter::WString(const String& s, const char* field) {
    if (s.Length() % 2) Refuse(field, "UTF-16 text of odd byte length");
    const std::uint8_t* b = s.Bytes();
    for (std::int32_t i = 0; i < s.Length(); i += 2)
        if (b[i] == 0 && b[i + 1] == 0) Refuse(field, "contains a zero character");
    Raw(b, LengthOf(s));
    U16(0);
}

namespace {

template <class T> void CheckCount(const Vector<T>& list, int max, const char* field) {
    if (list.Count() > max)
        Refuse(field, "at most " + std::to_string(max) + " entries, " +
                          std::to_string(list.Count()) + " given");
}

void WriteHead(StreamWriter& w, const InstallSettings& s) {
    w.U64(s.ProductFlags);                       // 1
    w.U8(s.InstallMode);                         // 2
    w.VarString(s.TaskbarText, "TaskbarText");   // 3
    w.VarString(s.DisplayTitle, "DisplayTitle"); // 4
    w.F64(s.TitleSize);                          // 5
    w.U32(s.ProgressAlign);                      // 6
    if (s.PauseCount > kMaxPauseCount) Refuse("PauseCount", "at most 9,999");
    w.U16(s.PauseCount);                                     // 7
    w.U8(s.ShortcutMode);                                    // 8
    w.Stamp(s.UninstallerTime);                              // 9
    w.VarString(s.Publisher, "Publisher");                   // 10
    w.VarString(s.ProductName, "ProductName");               // 11
    w.VarString(s.ProductDescription, "ProductDescription"); // 12
    w.U8(s.Bitness);                                         // 13
    w.U8(s.SharedPathBase);                                  // 14
    w.VarString(s.SharedPath, "SharedPath");                 // 15
    w.VarString(s.SharedSubdir, "SharedSubdir");             // 16
    w.WString(s.ProductStartMenu, "ProductStartMenu");       // 17
    w.CString(s.DisplayVersion, "DisplayVersion");           // 18
    w.WString(s.DefaultInstallDir, "DefaultInstallDir");     // 19
    w.WString(s.ProductRegistry, "ProductRegistry");         // 20
    w.CString(s.RegistryLines, "RegistryLines");             // 21
    if (s.BitmapSize > kMaxBitmapSize) Refuse("BitmapSize", "at most 100");
    w.U32(s.BitmapSize);                              // 22
    w.U32(s.StretchMode);                             // 23
    w.String16(s.GreetingLinkURL, "GreetingLinkURL"); // 24
}

void WriteTexts(StreamWriter& w, const InstallSettings& s) {
    CheckCount(s.LicenseTexts, kMaxLicenses, "LicenseTexts");
    w.U32(static_cast<std::uint32_t>(s.LicenseTexts.Count())); // 25
    for (std::int32_t i = 0; i < s.LicenseTexts.Count(); ++i)
        w.String32(s.LicenseTexts[i], "LicenseTexts"); // 26
    CheckCount(s.ReadmeTexts, kMaxReadmes, "ReadmeTexts");
    w.U32(static_cast<std::uint32_t>(s.ReadmeTexts.Count())); // 27
    for (std::int32_t i = 0; i < s.ReadmeTexts.Count(); ++i)
        w.String32(s.ReadmeTexts[i], "ReadmeTexts");         // 28
    w.CString(s.UninstallSubdir, "UninstallSubdir");         // 29
    w.CString(s.UninstallerFileName, "UninstallerFileName"); // 30
    w.CString(s.UninstallKey, "UninstallKey");               // 31
    w.CString(s.InstallDirValue, "InstallDirValue");         // 32
    w.WString(s.WindowTitle, "WindowTitle");                 // 33
}

void WriteBackground(StreamWriter& w, const InstallSettings& s) {
    w.U8(s.PictureFrame);                // 34
    w.U32(s.TitleColor);                 // 35
    w.U8(s.TitleShadow);                 // 36
    w.U8(s.TitlePosition);               // 37
    w.CString(s.TitleFont, "TitleFont"); // 38
    w.U32(s.TopColor);                   // 39
    w.U32(s.BottomColor);                // 40
    w.U32(LengthOf(s.BackgroundBitmap)); // 41
    if (!s.BackgroundBitmap.IsEmpty()) {
        w.Raw(s.BackgroundBitmap.Bytes(), LengthOf(s.BackgroundBitmap)); // 42
        w.U32(static_cast<std::uint32_t>(s.BitmapTPI));                  // 43
    }
    w.U8(s.CopyrightPos); // 44
    if (s.CopyrightPos != 0) {
        w.U32(s.CopyrightColor);                     // 45
        w.F64(s.CopyrightSize);                      // 46
        w.WString(s.CopyrightText, "CopyrightText"); // 47
        w.CString(s.CopyrightFont, "CopyrightFont"); // 48
    }
    if (s.Has(pf::kMasterRequired)) {
        w.CString(s.MasterName, "MasterName");             // 49
        w.CString(s.MasterTitle, "MasterTitle");           // 50
        w.CString(s.MasterMinVersion, "MasterMinVersion"); // 51
    }
    w.WString(s.DesktopFolderName, "DesktopFolderName");  // 52
    w.String32(s.DesktopFolderIcon, "DesktopFolderIcon"); // 53
}

void WriteBatchesAndAddresses(StreamWriter& w, const InstallSettings& s) {
    w.CString(s.PreInstallBatch, "PreInstallBatch");       // 54
    w.CString(s.PostInstallBatch, "PostInstallBatch");     // 55
    w.CString(s.ExitBatch, "ExitBatch");                   // 56
    w.CString(s.UninstallBatch1, "UninstallBatch1");       // 57
    w.CString(s.UninstallBatch2, "UninstallBatch2");       // 58
    w.CString(s.UpgradeBatch, "UpgradeBatch");             // 59
    w.CString(s.ReinstallBatch, "ReinstallBatch");         // 60
    w.Raw(s.SkippedBytes, sizeof s.SkippedBytes);          // 61
    w.U32(s.ExcludedSystems);                              // 62
    w.U8(s.DataBeyondImage);                               // 63
    w.CString(s.LaunchApp, "LaunchApp");                   // 64
    w.CString(s.LaunchApp2, "LaunchApp2");                 // 65
    w.CString(s.LaunchDoc, "LaunchDoc");                   // 66
    w.CString(s.NotifyInstallURL, "NotifyInstallURL");     // 67
    w.CString(s.NotifyUpgradeURL, "NotifyUpgradeURL");     // 68
    w.CString(s.NotifyDowngradeURL, "NotifyDowngradeURL"); // 69
    w.CString(s.NotifyReinstallURL, "NotifyReinstallURL"); // 70
    w.CString(s.NotifyURL, "NotifyURL");                   // 71
    w.CString(s.OldVersionLimit, "OldVersionLimit");       // 72
    w.String8(s.NoDowngradeBelow, "NoDowngradeBelow");     // 73
    w.CString(s.InstallPassword, "InstallPassword");       // 74
    w.CString(s.MustUninstallBelow, "MustUninstallBelow"); // 75
    w.CString(s.FirewallRules, "FirewallRules");           // 76
    const DialogStyles& d = s.Styles;                      // 77
    w.U64(static_cast<std::uint64_t>(d.ExtraSpace));
    for (std::int32_t style : {d.greeting, d.language, d.license, d.readme, d.installDir,
                               d.startMenu, d.progress, d.summary})
        w.U32(static_cast<std::uint32_t>(style));
    if (s.Has(pf::kUninstallSupport)) w.String32(s.UninstallerIcon, "UninstallerIcon"); // 78
}

bool Equals(const String& s, const char* text) {
    return std::strlen(text) == static_cast<std::size_t>(s.Length()) &&
           std::memcmp(s.Bytes(), text, s.Length()) == 0;
}

void WriteDeletions(StreamWriter& w, const InstallSettings& s) {
    CheckCount(s.DeletionList, kMaxDeletions, "DeletionList");
    for (std::int32_t i = 0; i < s.DeletionList.Count(); ++i) {
        const FileDeletion& d = s.DeletionList[i];
        if (Equals(d.pattern, kDeletionListEnd)) Refuse("DeletionList", "pattern is the list end");
        w.CString(d.pattern, "DeletionList pattern");
        w.U8(d.condition);
        w.CString(d.conditionValue, "DeletionList condition value");
        w.U8(d.flags);
    }
    w.CString(String(kDeletionListEnd), "DeletionList");
}

void WriteAssociations(StreamWriter& w, const InstallSettings& s) {
    CheckCount(s.FileAssociations, kMaxAssociations, "FileAssociations");
    w.U32(static_cast<std::uint32_t>(s.FileAssociations.Count()));
    for (std::int32_t i = 0; i < s.FileAssociations.Count(); ++i) {
        const FileAssociation& a = s.FileAssociations[i];
        w.U32(a.mode);
        w.CString(a.extension, "FileAssociations extension");
        w.CString(a.fileType, "FileAssociations file type");
        w.CString(a.description, "FileAssociations description");
        w.CString(a.verb, "FileAssociations verb");
        w.CString(a.verbLabel, "FileAssociations verb label");
        w.CString(a.command, "FileAssociations command");
        w.WString(a.language, "FileAssociations language");
        w.CString(a.icon, "FileAssociations icon");
    }
}

void WriteShortcuts(StreamWriter& w, const InstallSettings& s) {
    CheckCount(s.Shortcuts, kMaxShortcuts, "Shortcuts");
    w.U32(static_cast<std::uint32_t>(s.Shortcuts.Count()));
    for (std::int32_t i = 0; i < s.Shortcuts.Count(); ++i) {
        const ShortcutEntry& e = s.Shortcuts[i];
        w.CString(e.target, "Shortcuts target");
        w.CString(e.caption, "Shortcuts caption");
        w.CString(e.icon, "Shortcuts icon");
        w.CString(e.arguments, "Shortcuts arguments");
        w.CString(e.workingFolder, "Shortcuts working folder");
        w.U8(e.desktop);
        w.U8(e.startMenu);
        w.U8(e.startup);
        w.CString(e.folder, "Shortcuts folder");
        w.U8(e.showMode);
        w.U8(e.keep);
    }
    w.WString(s.RootShortcutCommand, "RootShortcutCommand"); // 82
    w.CString(s.RootShortcutName, "RootShortcutName");       // 83
    w.WString(s.TaskbarPinCommand, "TaskbarPinCommand");     // 84
    w.WString(s.TaskbarPinName, "TaskbarPinName");           // 85
}

void WriteUninstallValues(StreamWriter& w, const InstallSettings& s) {
    CheckCount(s.UninstallValues, kMaxUninstallValues, "UninstallValues");
    w.U32(static_cast<std::uint32_t>(s.UninstallValues.Count()));
    for (std::int32_t i = 0; i < s.UninstallValues.Count(); ++i) {
        const UninstallValue& v = s.UninstallValues[i];
        w.CString(v.name, "UninstallValues name");
        w.U8(v.kind);
        w.VarString(v.value, "UninstallValues value");
    }
    w.String16(s.SupportOffer, "SupportOffer"); // 87
    w.String32(s.ProductIcon, "ProductIcon");   // 88
}

void WriteAutoClose(StreamWriter& w, const InstallSettings& s) {
    CheckCount(s.AutoCloseList, kMaxAutoClose, "AutoCloseList");
    for (std::int32_t i = 0; i < s.AutoCloseList.Count(); ++i) {
        const AutoCloseEntry& e = s.AutoCloseList[i];
        if (Equals(e.windowClass, kAutoCloseListEnd))
            Refuse("AutoCloseList", "window class is the list end");
        w.CString(e.windowClass, "AutoCloseList window class");
        w.CString(e.windowTitle, "AutoCloseList window title");
        w.CString(e.displayName, "AutoCloseList display name");
        w.U8(e.action);
        w.U8(e.when);
    }
    w.CString(String(kAutoCloseListEnd), "AutoCloseList");
}

void WriteMessages(StreamWriter& w, const InstallSettings& s) {
    const MessageTable& m = s.Messages;
    std::int32_t languages = m.LanguageCount();
    if (languages < 1 || languages > kMaxLanguages) Refuse("Messages", "1 to 200 languages");
    if (m.messageCount < 1 || m.messageCount > kMaxMessages)
        Refuse("Messages", "1 to 10,000 messages");
    if (m.texts.Count() != m.messageCount * languages)
        Refuse("Messages", "the table must hold one text per message and language");
    w.U8(static_cast<std::uint8_t>(languages));        // 90
    w.U32(static_cast<std::uint32_t>(m.messageCount)); // 91
    for (std::int32_t i = 0; i < languages; ++i)
        w.WString(m.languages[i], "Messages language name"); // 92
    for (std::int32_t i = 0; i < m.texts.Count(); ++i)
        w.WString(m.texts[i], "Messages text"); // 93
    w.U32(kSettingsEndMarker);                  // 94
}

} // namespace

std::vector<std::uint8_t> EncodeSettings(const InstallSettings& s) {
    StreamWriter w;
    WriteHead(w, s);
    WriteTexts(w, s);
    WriteBackground(w, s);
    WriteBatchesAndAddresses(w, s);
    WriteDeletions(w, s);
    WriteAssociations(w, s);
    WriteShortcuts(w, s);
    WriteUninstallValues(w, s);
    WriteAutoClose(w, s);
    WriteMessages(w, s);
    return std::move(w.Bytes());
}

SettingsBlock MakeSettingsBlock(std::span<const std::uint8_t> stream, const vd::Blowfish* cipher) {
    SettingsBlock block;
    block.key = PackageChecksum(stream.data(), stream.size());
    BlockCompressor compressor(kMaxCompressionLevel);
    compressor.Compress(stream, block.bytes);
    if (cipher) {
        std::size_t plain = block.bytes.size();
        block.bytes.resize(EncipheredLength(plain));
        if (!EncipherBuffer(*cipher, block.bytes.data(), plain, block.bytes.data()))
            throw WriteError("cipher key not set");
    } else {
        Scramble(block.bytes.data(), block.bytes.size(), block.key);
    }
    if (block.bytes.size() > kMaxSettingsBlock)
        throw WriteError("the settings block is larger than 50 MiB once compressed");
    return block;
}

} // namespace vd::builder
