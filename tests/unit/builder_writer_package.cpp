#include "builder_writer_package.h"

#include <cstring>

#include "builder_writer_fixture.h"
#include "package/settings_decoder.h"

namespace vd::builder::test {
namespace {

String N(const char* s) {
    return String(s);
}
String W(const char16_t* s) {
    return String(s);
}
String B(std::size_t n, std::uint32_t seed) {
    auto bytes = RandomBytes(n, seed);
    return String::FromBytes(bytes.data(), static_cast<std::int32_t>(n));
}

void FillLists(InstallSettings& s) {
    for (int i = 0; i < 3; ++i) {
        FileDeletion& d = s.DeletionList.Append();
        d.pattern = String::Formatted("%%InstallDir%%\\old%d\\*.tmp", i);
        d.condition = static_cast<std::uint8_t>(i + 1);
        d.conditionValue = String::Formatted("value %d", i);
        d.flags =
            static_cast<std::uint8_t>(kDeleteDuringInstall | (i ? kDeleteDuringUninstall : 0));
    }
    FileAssociation& a = s.FileAssociations.Append();
    a = {1,
         N(".vdx"),
         N("Veldrane.Doc"),
         N("Veldrane document"),
         N("open"),
         N("&Open"),
         N("\"%InstallDir%\\app.exe\" \"%1\""),
         W(u"Deutsch"),
         N("%InstallDir%\\doc.ico,0")};
    s.FileAssociations.Append(a).extension = N(".vdy");
    ShortcutEntry& e = s.Shortcuts.Append();
    e = {N("%InstallDir%\\app.exe"),
         N("App \xC3\xA9t\xC3\xA9"),
         N("%InstallDir%\\app.ico"),
         N("--start"),
         N("%InstallDir%"),
         1,
         1,
         0,
         N("Tools"),
         2,
         1};
    UninstallValue& v = s.UninstallValues.Append();
    v = {N("HelpLink"), 1, W(u"https://example.invalid/help")};
    s.UninstallValues.Append(UninstallValue{N("EstimatedSize"), 4, W(u"1234")});
    AutoCloseEntry& c = s.AutoCloseList.Append();
    c = {N("AppWindowClass"), N("App"), N("The App"), 2, kAutoCloseInstall | kAutoCloseUninstall};
    s.AutoCloseList.Append(AutoCloseEntry{N("*part"), N(""), N("Other"), 3, kAutoCloseUninstall});
}

void FillMessages(InstallSettings& s) {
    MessageTable& m = s.Messages;
    m.languages.Append(W(u"Deutsch"));
    m.languages.Append(W(u"English"));
    m.languages.Append(W(u"Fran\u00E7ais"));
    m.messageCount = 120;
    for (int n = 0; n < m.messageCount; ++n)
        for (int l = 0; l < 3; ++l)
            m.texts.Append(String::FormattedW(u"message %d in %d\r\nline two \u20AC", n, l));
    m.texts[5] = String(); // an empty text
}

} // namespace

InstallSettings FullSettings() {
    InstallSettings s;
    s.ProductFlags2 = 0x000FFFFF & ~pf2::kCipher.mask; // every bit the header may carry
    s.ProductFlags = 0x7FFFFFFFFFFFBFFFull;            // all but the run-time bit 14
    s.InstallMode = 2;
    s.TaskbarText = N("Taskbar \xE9");
    s.DisplayTitle = N(std::string(300, 'T').c_str()); // a VarString beyond one byte
    s.TitleSize = 28.5;
    s.ProgressAlign = 17;
    s.PauseCount = 9999;
    s.ShortcutMode = 1;
    s.UninstallerTime = {2024, 2, 29, 23, 59, 58};
    s.Publisher = W(u"Publisher \u00D6");
    s.ProductName = W(u"Product \u4E2D");
    s.ProductDescription = W(u"Description");
    s.Bitness = 1;
    s.SharedPathBase = 2;
    s.SharedPath = N(std::string(511, 'S').c_str()); // low byte 255: the 4-byte form
    s.SharedSubdir = N("shared");
    s.ProductStartMenu = W(u"Start Menu Folder");
    s.DisplayVersion = N("1.2.3b");
    s.DefaultInstallDir = W(u"HKLM\\Software\\Vendor\\Dir");
    s.ProductRegistry = W(u"Vendor\\Product");
    s.RegistryLines = N("HKLM\\Software\\Vendor|Value|1|data\r\n");
    s.BitmapSize = 100;
    s.StretchMode = 3;
    s.GreetingLinkURL = W(u"https://example.invalid/");
    for (int i = 0; i < kMaxLicenses; ++i)
        s.LicenseTexts.Append(String::Formatted("licence %d", i));
    s.ReadmeTexts.Append(String::FromBytes("\xFF\xFE"
                                           "a\0b\0",
                                           6));
    s.UninstallSubdir = N("uninst");
    s.UninstallerFileName = N("uninstall.exe");
    s.UninstallKey = N("ProductKey");
    s.InstallDirValue = N("HKLM\\Software\\Vendor\\InstallDir");
    s.WindowTitle = W(u"<product> Setup");
    s.PictureFrame = 2;
    s.TitleColor = 0x00112233;
    s.TitleShadow = 1;
    s.TitlePosition = 3;
    s.TitleFont = N("Arial");
    s.TopColor = 0x00445566;
    s.BottomColor = 0x00778899;
    s.BackgroundBitmap = B(3000, 11);
    s.BitmapTPI = 96;
    s.CopyrightPos = 4;
    s.CopyrightColor = 0x00ABCDEF;
    s.CopyrightSize = 9.25;
    s.CopyrightText = W(u"\u00A9 Vendor");
    s.CopyrightFont = N("Tahoma");
    s.MasterName = N("Master");
    s.MasterTitle = N("The Master");
    s.MasterMinVersion = N("2.0");
    s.DesktopFolderName = W(u"Desktop Folder");
    s.DesktopFolderIcon = B(766, 12);
    s.PreInstallBatch = N("echo pre\r\n");
    s.PostInstallBatch = N("echo post\r\n");
    s.ExitBatch = N("echo exit\r\n");
    s.UninstallBatch1 = N("echo u1\r\n");
    s.UninstallBatch2 = N("echo u2\r\n");
    s.UpgradeBatch = N("echo upgrade\r\n");
    s.ReinstallBatch = N("echo reinstall\r\n");
    for (int i = 0; i < 20; ++i)
        s.SkippedBytes[i] = static_cast<std::uint8_t>(0xC0 + i);
    s.ExcludedSystems = 0x00000505;
    s.LaunchApp = N("%InstallDir%\\app.exe");
    s.LaunchApp2 = N("%InstallDir%\\app2.exe");
    s.LaunchDoc = N("%InstallDir%\\readme.txt");
    s.NotifyInstallURL = N("https://example.invalid/install");
    s.NotifyUpgradeURL = N("https://example.invalid/upgrade");
    s.NotifyDowngradeURL = N("https://example.invalid/downgrade");
    s.NotifyReinstallURL = N("https://example.invalid/reinstall");
    s.NotifyURL = N("https://example.invalid/uninstall");
    s.OldVersionLimit = N("1.0");
    s.NoDowngradeBelow = N("1.1");
    s.InstallPassword = N(("pbkdf2-sha256$100000$00ff$" + std::string(64, 'a')).c_str());
    s.MustUninstallBelow = N("0.9");
    s.FirewallRules = N("app.exe|App|1\r\n");
    s.Styles = {-12345678901ll, 1, 0, 3, 1, 0, 3, 1, 0};
    s.UninstallerIcon = B(1000, 13);
    s.RootShortcutCommand = W(u"app.exe");
    s.RootShortcutName = N("App");
    s.TaskbarPinCommand = W(u"%InstallDir%\\app.exe");
    s.TaskbarPinName = W(u"App Pin");
    s.SupportOffer = W(u"https://example.invalid/support");
    s.ProductIcon = B(2000, 14);
    FillLists(s);
    FillMessages(s);
    return s;
}

InstallSettings MinimalSettings() {
    InstallSettings s;
    s.Messages.languages.Append(W(u"English"));
    s.Messages.messageCount = 1;
    s.Messages.texts.Append(W(u"Setup"));
    return s;
}

std::vector<PackageFile> FilesOfEveryKind() {
    const std::uint32_t kinds[] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<PackageFile> files;
    for (std::uint32_t i = 0; i < std::size(kinds); ++i) {
        PackageFile f;
        f.name = "dir" + std::to_string(i) + "\\file" + std::to_string(i) + ".bin";
        f.kind = kinds[i];
        f.flags = (i % 4) | (i % 6) << 2 | (i % 2 ? kRecordNeverRemove : 0) |
                  (i == 3 ? kRecordInUninstallDir : 0) |
                  (kinds[i] == 11 ? kRecordRemoveMsiPackage : 0);
        f.attributes = i % 3 ? 0x21u : kKeepAttributes;
        f.stamp = {
            2020 + static_cast<std::int32_t>(i), 1 + static_cast<std::int32_t>(i), 2, 3, 4, 5};
        if (i == 2) f.stamp.month = 0; // no date
        if (i == 4) f.stamp.hour = -1; // no time
        f.info = "1." + std::to_string(i) + " \xE2\x82\xAC";
        f.iconPath = "icon" + std::to_string(i) + ".ico"; // stored only with a shortcut bit
        f.arguments = i % 2 ? "--arg " + std::to_string(i) : "";
        f.destination = i == 5 ? "Docs\\" : i == 6 ? "renamed.dll" : "";
        f.workingFolder = "%InstallDir%";
        f.msiLevel = kinds[i] == 11 ? 5 : 0;
        std::size_t size = i == 0 ? 0 : i == 1 ? 1 : (i * 37711) % 200000;
        f.contents = i % 2 ? RandomBytes(size, i) : TextBytes(size, i);
        files.push_back(std::move(f));
    }
    files[3].name = "|\xC3\xBC"
                    "ber.txt"; // the narrow form's UTF-8 escape
    return files;
}

Decoded Decode(const std::vector<std::uint8_t>& installer) {
    Decoded d;
    MemoryImage image(installer.data(), installer.size());
    PackageReader reader(image);
    auto fail = [&](int step, int error) {
        d.step = step;
        d.error = error;
        return error != 0;
    };
    if (fail(1, reader.Locate()) || fail(2, reader.ReadHeader())) return d;
    d.header = reader.Header();
    d.layout = reader.Layout();
    PackageStream stream;
    if (fail(3, reader.DecodeSettingsBlock(stream))) return d;
    if (fail(4, DecodeSettings(stream, d.header.ProductFlags2, d.header.settingsKey, &d.settings,
                               nullptr)))
        return d;
    const InstallSettings& s = d.settings;
    if (fail(5, reader.BuildUninstallerImage(true, s.DataBeyondImage != 0, &d.uninstaller)) ||
        fail(6, reader.OpenDataArea(s.DataBeyondImage != 0, s.Has(pf::kCompressedBlocks))))
        return d;
    for (std::int32_t i = 0; i < d.header.recordCount; ++i) {
        FileRecord r;
        if (fail(7, reader.ReadFileRecord(&r))) return d;
        d.records.push_back(std::move(r));
    }
    fail(8, reader.FinishDataArea());
    return d;
}

namespace {

#define VD_SAME(field)                                                                             \
    if (!(a.field == b.field)) return #field

std::string SameLists(const InstallSettings& a, const InstallSettings& b) {
    if (a.DeletionList.Count() != b.DeletionList.Count()) return "DeletionList count";
    for (std::int32_t i = 0; i < a.DeletionList.Count(); ++i) {
        const FileDeletion &x = a.DeletionList[i], &y = b.DeletionList[i];
        if (!(x.pattern == y.pattern && x.condition == y.condition &&
              x.conditionValue == y.conditionValue && x.flags == y.flags))
            return "DeletionList[" + std::to_string(i) + "]";
    }
    if (a.FileAssociations.Count() != b.FileAssociations.Count()) return "FileAssociations count";
    for (std::int32_t i = 0; i < a.FileAssociations.Count(); ++i) {
        const FileAssociation &x = a.FileAssociations[i], &y = b.FileAssociations[i];
        if (!(x.mode == y.mode && x.extension == y.extension && x.fileType == y.fileType &&
              x.description == y.description && x.verb == y.verb && x.verbLabel == y.verbLabel &&
              x.command == y.command && x.language == y.language && x.icon == y.icon))
            return "FileAssociations[" + std::to_string(i) + "]";
    }
    if (a.Shortcuts.Count() != b.Shortcuts.Count()) return "Shortcuts count";
    for (std::int32_t i = 0; i < a.Shortcuts.Count(); ++i) {
        const ShortcutEntry &x = a.Shortcuts[i], &y = b.Shortcuts[i];
        if (!(x.target == y.target && x.caption == y.caption && x.icon == y.icon &&
              x.arguments == y.arguments && x.workingFolder == y.workingFolder &&
              x.desktop == y.desktop && x.startMenu == y.startMenu && x.startup == y.startup &&
              x.folder == y.folder && x.showMode == y.showMode && x.keep == y.keep))
            return "Shortcuts[" + std::to_string(i) + "]";
    }
    if (a.UninstallValues.Count() != b.UninstallValues.Count()) return "UninstallValues count";
    for (std::int32_t i = 0; i < a.UninstallValues.Count(); ++i) {
        const UninstallValue &x = a.UninstallValues[i], &y = b.UninstallValues[i];
        if (!(x.name == y.name && x.kind == y.kind && x.value == y.value))
            return "UninstallValues[" + std::to_string(i) + "]";
    }
    if (a.AutoCloseList.Count() != b.AutoCloseList.Count()) return "AutoCloseList count";
    for (std::int32_t i = 0; i < a.AutoCloseList.Count(); ++i) {
        const AutoCloseEntry &x = a.AutoCloseList[i], &y = b.AutoCloseList[i];
        if (!(x.windowClass == y.windowClass && x.windowTitle == y.windowTitle &&
              x.displayName == y.displayName && x.action == y.action && x.when == y.when))
            return "AutoCloseList[" + std::to_string(i) + "]";
    }
    return "";
}

std::string SameTexts(const Vector<String>& a, const Vector<String>& b, const char* what) {
    if (a.Count() != b.Count()) return std::string(what) + " count";
    for (std::int32_t i = 0; i < a.Count(); ++i)
        if (!(a[i] == b[i])) return std::string(what) + "[" + std::to_string(i) + "]";
    return "";
}

std::string SameScalars(const InstallSettings& a, const InstallSettings& b) {
    VD_SAME(ProductFlags2);
    VD_SAME(ProductFlags);
    VD_SAME(InstallMode);
    VD_SAME(TaskbarText);
    VD_SAME(DisplayTitle);
    VD_SAME(TitleSize);
    VD_SAME(ProgressAlign);
    VD_SAME(PauseCount);
    VD_SAME(ShortcutMode);
    VD_SAME(UninstallerTime);
    VD_SAME(Publisher);
    VD_SAME(ProductName);
    VD_SAME(ProductDescription);
    VD_SAME(Bitness);
    VD_SAME(SharedPathBase);
    VD_SAME(SharedPath);
    VD_SAME(SharedSubdir);
    VD_SAME(ProductStartMenu);
    VD_SAME(DisplayVersion);
    VD_SAME(DefaultInstallDir);
    VD_SAME(ProductRegistry);
    VD_SAME(RegistryLines);
    VD_SAME(BitmapSize);
    VD_SAME(StretchMode);
    VD_SAME(GreetingLinkURL);
    VD_SAME(UninstallSubdir);
    VD_SAME(UninstallerFileName);
    VD_SAME(UninstallKey);
    VD_SAME(InstallDirValue);
    VD_SAME(WindowTitle);
    VD_SAME(PictureFrame);
    VD_SAME(TitleColor);
    VD_SAME(TitleShadow);
    VD_SAME(TitlePosition);
    VD_SAME(TitleFont);
    VD_SAME(TopColor);
    VD_SAME(BottomColor);
    VD_SAME(BackgroundBitmap);
    VD_SAME(BitmapTPI);
    VD_SAME(CopyrightPos);
    VD_SAME(CopyrightColor);
    VD_SAME(CopyrightSize);
    VD_SAME(CopyrightText);
    VD_SAME(CopyrightFont);
    VD_SAME(MasterName);
    VD_SAME(MasterTitle);
    VD_SAME(MasterMinVersion);
    VD_SAME(DesktopFolderName);
    VD_SAME(DesktopFolderIcon);
    return "";
}

std::string SameScalars2(const InstallSettings& a, const InstallSettings& b) {
    VD_SAME(PreInstallBatch);
    VD_SAME(PostInstallBatch);
    VD_SAME(ExitBatch);
    VD_SAME(UninstallBatch1);
    VD_SAME(UninstallBatch2);
    VD_SAME(UpgradeBatch);
    VD_SAME(ReinstallBatch);
    if (std::memcmp(a.SkippedBytes, b.SkippedBytes, sizeof a.SkippedBytes)) return "SkippedBytes";
    VD_SAME(ExcludedSystems);
    VD_SAME(DataBeyondImage);
    VD_SAME(LaunchApp);
    VD_SAME(LaunchApp2);
    VD_SAME(LaunchDoc);
    VD_SAME(NotifyInstallURL);
    VD_SAME(NotifyUpgradeURL);
    VD_SAME(NotifyDowngradeURL);
    VD_SAME(NotifyReinstallURL);
    VD_SAME(NotifyURL);
    VD_SAME(OldVersionLimit);
    VD_SAME(NoDowngradeBelow);
    VD_SAME(InstallPassword);
    VD_SAME(MustUninstallBelow);
    VD_SAME(FirewallRules);
    VD_SAME(Styles.ExtraSpace);
    VD_SAME(Styles.greeting);
    VD_SAME(Styles.language);
    VD_SAME(Styles.license);
    VD_SAME(Styles.readme);
    VD_SAME(Styles.installDir);
    VD_SAME(Styles.startMenu);
    VD_SAME(Styles.progress);
    VD_SAME(Styles.summary);
    VD_SAME(UninstallerIcon);
    VD_SAME(RootShortcutCommand);
    VD_SAME(RootShortcutName);
    VD_SAME(TaskbarPinCommand);
    VD_SAME(TaskbarPinName);
    VD_SAME(SupportOffer);
    VD_SAME(ProductIcon);
    VD_SAME(Messages.messageCount);
    return "";
}

#undef VD_SAME

} // namespace

std::string FirstDifference(const InstallSettings& a, const InstallSettings& b) {
    for (const std::string& d :
         {SameScalars(a, b), SameScalars2(a, b), SameLists(a, b),
          SameTexts(a.LicenseTexts, b.LicenseTexts, "LicenseTexts"),
          SameTexts(a.ReadmeTexts, b.ReadmeTexts, "ReadmeTexts"),
          SameTexts(a.Messages.languages, b.Messages.languages, "Messages.languages"),
          SameTexts(a.Messages.texts, b.Messages.texts, "Messages.texts")})
        if (!d.empty()) return d;
    return "";
}

} // namespace vd::builder::test
