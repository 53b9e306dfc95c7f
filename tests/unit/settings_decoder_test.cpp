// Decoding the settings stream: every field in order, and the rules applied
// while decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "package/checksum.h"
#include "package/languages.h"
#include "package/settings_decoder.h"
#include "package_fixture.h"
#include "test_strings.h"

namespace {

using namespace pkgtest;

// A model in which every field differs from its default and from its neighbours.
vd::InstallSettings EveryField() {
    vd::InstallSettings s = MinimalSettings(3);
    s.ProductFlags = vd::pf::kMasterRequired.mask | vd::pf::kUninstallSupport.mask | (1ull << 63);
    s.InstallMode = 7;
    s.TaskbarText = Text("taskbar");
    s.DisplayTitle = Text(std::string(300, 't')); // the 3-byte VarString form
    s.TitleSize = 12.5;
    s.ProgressAlign = 9;
    s.PauseCount = 9999;
    s.ShortcutMode = 1;
    s.UninstallerTime = {2024, 2, 29, 23, 59, 58};
    s.Publisher = Utf16(u"Pub");
    s.ProductName = Utf16(u"Prod");
    s.ProductDescription = Utf16(u"Desc");
    s.Bitness = 2;
    s.SharedPathBase = 3;
    s.SharedPath = Text(std::string(65536, 's')); // the 4-byte VarString form
    s.SharedSubdir = Text("sub");
    s.ProductStartMenu = Utf16(u"Menu");
    s.DisplayVersion = Text("1.2.3");
    s.DefaultInstallDir = Utf16(u"C:\\Apps");
    s.ProductRegistry = Utf16(u"Vendor\\Prod");
    s.RegistryLines = Text("\\HKLM\\Software\\X\r\n");
    s.BitmapSize = 100;
    s.StretchMode = 4;
    s.GreetingLinkURL = Utf16(u"https://example.test/");
    for (int i = 0; i < 20; ++i)
        s.LicenseTexts.Append(Text("licence " + std::to_string(i)));
    s.ReadmeTexts.Append(Text("readme"));
    s.UninstallSubdir = Text("uninst");
    s.UninstallerFileName = Text("uninstall.exe");
    s.UninstallKey = Text("ProdKey");
    s.InstallDirValue = Text("\\HKLM\\Software\\Prod\\Dir");
    s.WindowTitle = Utf16(u"Setup");
    s.PictureFrame = 2;
    s.TitleColor = 0x112233;
    s.TitleShadow = 1;
    s.TitlePosition = 3;
    s.TitleFont = Text("Arial");
    s.TopColor = 0x445566;
    s.BottomColor = 0x778899;
    s.BackgroundBitmap = Text("BMbitmap");
    s.BitmapTPI = 96;
    s.CopyrightPos = 2;
    s.CopyrightColor = 0xABCDEF;
    s.CopyrightSize = 8.25;
    s.CopyrightText = Utf16(u"(c) me");
    s.CopyrightFont = Text("Tahoma");
    s.MasterName = Text("Master");
    s.MasterTitle = Text("The Master");
    s.MasterMinVersion = Text("2.0");
    s.DesktopFolderName = Utf16(u"Desk");
    s.DesktopFolderIcon = Text("ICO1");
    s.PreInstallBatch = Text("pre");
    s.PostInstallBatch = Text("post");
    s.ExitBatch = Text("exit");
    s.UninstallBatch1 = Text("u1");
    s.UninstallBatch2 = Text("u2");
    s.UpgradeBatch = Text("upgrade");
    s.ReinstallBatch = Text("reinstall");
    for (int i = 0; i < 20; ++i)
        s.SkippedBytes[i] = uint8_t(i + 1);
    s.ExcludedSystems = 0x30;
    s.DataBeyondImage = 0;
    s.LaunchApp = Text("app.exe");
    s.LaunchApp2 = Text("app2.exe");
    s.LaunchDoc = Text("doc.txt");
    s.NotifyInstallURL = Text("n1");
    s.NotifyUpgradeURL = Text("n2");
    s.NotifyDowngradeURL = Text("n3");
    s.NotifyReinstallURL = Text("n4");
    s.NotifyURL = Text("n5");
    s.OldVersionLimit = Text("0.9");
    s.NoDowngradeBelow = Text("1.0");
    s.InstallPassword = Text("pbkdf2-sha256$1$00$00");
    s.MustUninstallBelow = Text("0.5");
    s.FirewallRules = Text("app.exe;App;1;0\r\n");
    s.Styles = {-5, 0, 1, 2, 3, 4, 5, 6, 7};
    s.UninstallerIcon = Text("ICO2");
    vd::FileDeletion& d = s.DeletionList.Append();
    d.pattern = Text("%InstallDir%\\*.tmp");
    d.condition = 5;
    d.conditionValue = Text("0");
    d.flags = 0xC;
    vd::FileAssociation& a = s.FileAssociations.Append();
    a.mode = 1;
    a.extension = Text(".abc");
    a.fileType = Text("abcfile");
    a.description = Text("ABC");
    a.verb = Text("open");
    a.verbLabel = Text("&Open");
    a.command = Text("app.exe \"%1\"");
    a.language = Utf16(u"English");
    a.icon = Text("app.exe,1");
    vd::ShortcutEntry& e = s.Shortcuts.Append();
    e.target = Text("app.exe");
    e.caption = Text("App \xc3\xa9");
    e.icon = Text("app.ico");
    e.arguments = Text("-x");
    e.workingFolder = Text("C:\\w");
    e.desktop = 1;
    e.startMenu = 1;
    e.startup = 0;
    e.folder = Text("C:\\f");
    e.showMode = 2;
    e.keep = 1;
    s.RootShortcutCommand = Utf16(u"root.exe");
    s.RootShortcutName = Text("Root");
    s.TaskbarPinCommand = Utf16(u"pin.exe");
    s.TaskbarPinName = Utf16(u"Pin");
    vd::UninstallValue& v = s.UninstallValues.Append();
    v.name = Text("HelpLink");
    v.kind = 2;
    v.value = Utf16(u"https://help.test/");
    s.SupportOffer = Utf16(u"https://support.test/");
    s.ProductIcon = Text("ICO3");
    vd::AutoCloseEntry& c = s.AutoCloseList.Append();
    c.windowClass = Text("*Notepad");
    c.windowTitle = Text("");
    c.displayName = Text("Notepad");
    c.action = 3;
    c.when = 2;
    s.Messages.languages.Append(Utf16(u"Deutsch"));
    s.Messages.texts.Clear();
    for (int i = 0; i < 6; ++i)
        s.Messages.texts.Append(Utf16(u"line\nbreak " + std::u16string(1, u'a' + i)));
    return s;
}

int Decode(const Bytes& stream, vd::InstallSettings* out, vd::SettingsEnvironment* env,
           std::optional<uint32_t> key = {}) {
    vd::PackageStream in(vd::String::FromBytes(stream.data(), int32_t(stream.size())));
    const uint32_t sum = vd::PackageChecksum(stream.data(), stream.size());
    return vd::DecodeSettings(in, 0, key ? *key : sum, out, env);
}

#define EXPECT_SAME(field) EXPECT_TRUE(got.field == want.field) << #field

TEST(SettingsDecoder, EveryFieldComesBackAsStored) {
    const vd::InstallSettings want = EveryField();
    vd::InstallSettings got;
    ASSERT_EQ(Decode(EncodeSettings(want), &got, nullptr), 0);
    EXPECT_SAME(ProductFlags);
    EXPECT_SAME(InstallMode);
    EXPECT_SAME(TaskbarText);
    EXPECT_SAME(DisplayTitle);
    EXPECT_SAME(TitleSize);
    EXPECT_SAME(ProgressAlign);
    EXPECT_SAME(PauseCount);
    EXPECT_SAME(ShortcutMode);
    EXPECT_SAME(UninstallerTime);
    EXPECT_SAME(Publisher);
    EXPECT_SAME(ProductName);
    EXPECT_SAME(ProductDescription);
    EXPECT_SAME(Bitness);
    EXPECT_SAME(SharedPathBase);
    EXPECT_SAME(SharedPath);
    EXPECT_SAME(SharedSubdir);
    EXPECT_SAME(ProductStartMenu);
    EXPECT_SAME(DisplayVersion);
    EXPECT_SAME(DefaultInstallDir);
    EXPECT_SAME(ProductRegistry);
    EXPECT_SAME(RegistryLines);
    EXPECT_SAME(BitmapSize);
    EXPECT_SAME(StretchMode);
    EXPECT_SAME(GreetingLinkURL);
    ASSERT_EQ(got.LicenseTexts.Count(), 20);
    EXPECT_TRUE(got.LicenseTexts[19] == want.LicenseTexts[19]);
    ASSERT_EQ(got.ReadmeTexts.Count(), 1);
    EXPECT_SAME(UninstallSubdir);
    EXPECT_SAME(UninstallerFileName);
    EXPECT_SAME(UninstallKey);
    EXPECT_SAME(InstallDirValue);
    EXPECT_SAME(WindowTitle);
    EXPECT_SAME(PictureFrame);
    EXPECT_SAME(TitleColor);
    EXPECT_SAME(TitleShadow);
    EXPECT_SAME(TitlePosition);
    EXPECT_SAME(TitleFont);
    EXPECT_SAME(TopColor);
    EXPECT_SAME(BottomColor);
    EXPECT_FALSE(got.MonoColor);
    EXPECT_SAME(BackgroundBitmap);
    EXPECT_SAME(BitmapTPI);
    EXPECT_SAME(CopyrightPos);
    EXPECT_SAME(CopyrightColor);
    EXPECT_SAME(CopyrightSize);
    EXPECT_SAME(CopyrightText);
    EXPECT_SAME(CopyrightFont);
    EXPECT_SAME(MasterName);
    EXPECT_SAME(MasterTitle);
    EXPECT_SAME(MasterMinVersion);
    EXPECT_SAME(DesktopFolderName);
    EXPECT_SAME(DesktopFolderIcon);
    EXPECT_SAME(PreInstallBatch);
    EXPECT_SAME(PostInstallBatch);
    EXPECT_SAME(ExitBatch);
    EXPECT_SAME(UninstallBatch1);
    EXPECT_SAME(UninstallBatch2);
    EXPECT_SAME(UpgradeBatch);
    EXPECT_SAME(ReinstallBatch);
    EXPECT_EQ(0, memcmp(got.SkippedBytes, want.SkippedBytes, 20));
    EXPECT_SAME(ExcludedSystems);
    EXPECT_SAME(DataBeyondImage);
    EXPECT_SAME(LaunchApp);
    EXPECT_SAME(LaunchApp2);
    EXPECT_SAME(LaunchDoc);
    EXPECT_SAME(NotifyInstallURL);
    EXPECT_SAME(NotifyUpgradeURL);
    EXPECT_SAME(NotifyDowngradeURL);
    EXPECT_SAME(NotifyReinstallURL);
    EXPECT_SAME(NotifyURL);
    EXPECT_SAME(OldVersionLimit);
    EXPECT_SAME(NoDowngradeBelow);
    EXPECT_SAME(InstallPassword);
    EXPECT_SAME(MustUninstallBelow);
    EXPECT_SAME(FirewallRules);
    EXPECT_EQ(got.Styles.ExtraSpace, -5);
    EXPECT_EQ(got.Styles.summary, 7);
    EXPECT_EQ(got.Styles.greeting, 0);
    EXPECT_SAME(UninstallerIcon);
    ASSERT_EQ(got.DeletionList.Count(), 1);
    EXPECT_TRUE(got.DeletionList[0].pattern == want.DeletionList[0].pattern);
    EXPECT_EQ(got.DeletionList[0].condition, 5);
    EXPECT_TRUE(got.DeletionList[0].conditionValue == want.DeletionList[0].conditionValue);
    EXPECT_EQ(got.DeletionList[0].flags, 0xC);
    ASSERT_EQ(got.FileAssociations.Count(), 1);
    const vd::FileAssociation &ga = got.FileAssociations[0], &wa = want.FileAssociations[0];
    EXPECT_EQ(ga.mode, 1u);
    EXPECT_TRUE(ga.extension == wa.extension && ga.fileType == wa.fileType &&
                ga.description == wa.description && ga.verb == wa.verb &&
                ga.verbLabel == wa.verbLabel && ga.command == wa.command &&
                ga.language == wa.language && ga.icon == wa.icon);
    ASSERT_EQ(got.Shortcuts.Count(), 1);
    const vd::ShortcutEntry &ge = got.Shortcuts[0], &we = want.Shortcuts[0];
    EXPECT_TRUE(ge.target == we.target && ge.caption == we.caption && ge.icon == we.icon &&
                ge.arguments == we.arguments && ge.workingFolder == we.workingFolder &&
                ge.folder == we.folder);
    EXPECT_EQ(ge.desktop * 100 + ge.startMenu * 10 + ge.startup, 110);
    EXPECT_EQ(ge.showMode, 2);
    EXPECT_EQ(ge.keep, 1);
    EXPECT_SAME(RootShortcutCommand);
    EXPECT_SAME(RootShortcutName);
    EXPECT_SAME(TaskbarPinCommand);
    EXPECT_SAME(TaskbarPinName);
    ASSERT_EQ(got.UninstallValues.Count(), 1);
    EXPECT_TRUE(got.UninstallValues[0].name == want.UninstallValues[0].name);
    EXPECT_EQ(got.UninstallValues[0].kind, 2);
    EXPECT_TRUE(got.UninstallValues[0].value == want.UninstallValues[0].value);
    EXPECT_SAME(SupportOffer);
    EXPECT_SAME(ProductIcon);
    ASSERT_EQ(got.AutoCloseList.Count(), 1);
    const vd::AutoCloseEntry &gc = got.AutoCloseList[0], &wc = want.AutoCloseList[0];
    EXPECT_TRUE(gc.windowClass == wc.windowClass && gc.windowTitle == wc.windowTitle &&
                gc.displayName == wc.displayName);
    EXPECT_EQ(gc.action, 3);
    EXPECT_EQ(gc.when, 2);
    ASSERT_EQ(got.Messages.LanguageCount(), 2);
    EXPECT_EQ(got.Messages.messageCount, 3);
    ASSERT_EQ(got.Messages.texts.Count(), 6);
    EXPECT_EQ(U16(got.Messages.texts[5]), u"line\nbreak f") << "stored as it is without rules";
    // Derived copies.
    EXPECT_EQ(BytesOf(got.PublisherNarrow), "Pub");
    EXPECT_EQ(U16(got.DisplayVersionW), u"1.2.3");
    EXPECT_EQ(U16(got.UninstallSubdirW), u"uninst");
    EXPECT_EQ(U16(got.MasterNameW), u"Master");
}

TEST(SettingsDecoder, ConditionalFieldsAreAbsentWithoutTheirFlags) {
    vd::InstallSettings want = EveryField();
    want.ProductFlags = 0; // no master product, no uninstall support
    want.BackgroundBitmap.Clear();
    want.CopyrightPos = 0;
    vd::InstallSettings got;
    ASSERT_EQ(Decode(EncodeSettings(want), &got, nullptr), 0);
    EXPECT_TRUE(got.MasterName.IsEmpty());
    EXPECT_TRUE(got.UninstallerIcon.IsEmpty());
    EXPECT_EQ(got.BitmapTPI, -1);
    EXPECT_TRUE(got.CopyrightText.IsEmpty());
    EXPECT_TRUE(got.DesktopFolderName == want.DesktopFolderName);
    EXPECT_TRUE(got.AutoCloseList[0].displayName == want.AutoCloseList[0].displayName);
}

TEST(SettingsDecoder, ListLimits) {
    struct Case {
        const char* name;
        std::function<void(vd::InstallSettings&)> fill;
        int expected;
    } cases[] = {
        {"1001 deletions", [](vd::InstallSettings& s) { s.DeletionList.SetCount(1001); }, 0},
        {"1002 deletions", [](vd::InstallSettings& s) { s.DeletionList.SetCount(1002); },
         vd::kErrorDeletionList},
        {"1000 programs to close", [](vd::InstallSettings& s) { s.AutoCloseList.SetCount(1000); },
         0},
        {"1001 programs to close", [](vd::InstallSettings& s) { s.AutoCloseList.SetCount(1001); },
         vd::kErrorAutoCloseList},
        {"1000 shortcuts", [](vd::InstallSettings& s) { s.Shortcuts.SetCount(1000); }, 0},
        {"20 read-mes", [](vd::InstallSettings& s) { s.ReadmeTexts.SetCount(20); }, 0},
        {"one language, one message", [](vd::InstallSettings& s) { s = MinimalSettings(1); }, 0},
    };
    for (const Case& c : cases) {
        vd::InstallSettings s = MinimalSettings();
        c.fill(s);
        vd::InstallSettings got;
        EXPECT_EQ(Decode(EncodeSettings(s), &got, nullptr), c.expected) << c.name;
    }
}

TEST(SettingsDecoder, TruncatedStreamFailsOnItsEndMarker) {
    const Bytes full = EncodeSettings(EveryField());
    for (size_t cut : {full.size() - 1, full.size() - 30, full.size() / 2}) {
        Bytes stream(full.begin(), full.begin() + cut);
        vd::InstallSettings got;
        // The key is the full stream's: a cut stream is caught by the marker, not the sum.
        vd::PackageStream in(vd::String::FromBytes(stream.data(), int32_t(stream.size())));
        const uint32_t key = vd::PackageChecksum(stream.data(), stream.size());
        const int e = vd::DecodeSettings(in, 0, key, &got, nullptr);
        EXPECT_NE(e, 0) << cut;
    }
}

struct Environment {
    vd::SettingsEnvironment env;
    int backgrounds = 0;
    int redirections = 0;
    bool checksumSeenAtBackground = false;

    Environment() {
        env.windowsFolder = Utf16(u"C:\\Windows");
        env.programFiles32 = Utf16(u"C:\\Program Files (x86)");
        env.programFiles64 = Utf16(u"C:\\Program Files");
        env.context = this;
        env.createBackground = [](const vd::InstallSettings&, void* c) {
            ++static_cast<Environment*>(c)->backgrounds;
        };
        env.disableRedirection = [](void* c) { ++static_cast<Environment*>(c)->redirections; };
        env.expandVariables = [](vd::String& text, void*) { text.ReplaceAllW(u"%Root%", u"D:"); };
    }
};

vd::InstallSettings DecodeWithRules(const vd::InstallSettings& model, Environment& e) {
    vd::InstallSettings got;
    EXPECT_EQ(Decode(EncodeSettings(model), &got, &e.env), 0);
    return got;
}

TEST(SettingsDecoder, Utf16FieldsNeverEndInHalfAUnit) {
    vd::InstallSettings s = MinimalSettings();
    s.ProductName = vd::String::FromBytes("D\0e\0m", 5);
    s.Publisher = vd::String::FromBytes("P", 1);
    s.WindowTitle = Utf16(u"<product>");
    Environment e;
    vd::InstallSettings got;
    ASSERT_EQ(Decode(EncodeSettings(s), &got, &e.env), 0);
    EXPECT_EQ(U16(got.ProductName), u"De");
    EXPECT_TRUE(got.Publisher.IsEmpty());
    EXPECT_EQ(U16(got.WindowTitle), u"De");
}

TEST(SettingsRules, ModeByte) {
    struct Case {
        uint8_t mode;
        bool commandLine, expected;
    } cases[] = {
        {0, true, true}, {0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
    for (const Case& c : cases) {
        Environment e;
        e.env.automatic = c.commandLine;
        vd::InstallSettings s = MinimalSettings();
        s.InstallMode = c.mode;
        DecodeWithRules(s, e);
        EXPECT_EQ(e.env.automatic, c.expected) << int(c.mode);
    }
}

TEST(SettingsRules, InstallDirResolution) {
    struct Case {
        std::u16string stored;
        uint8_t bitness;
        std::u16string expected;
    } cases[] = {
        {u"", 0, u"C:\\Program Files (x86)\\Demo"},
        {u"My App", 1, u"C:\\Program Files\\My App"},
        {u"My App", 2, u"C:\\Program Files (x86)\\My App"},
        {u"hklm\\Software\\X\\Dir", 0, u"hklm\\Software\\X\\Dir"},
        {u"HKCU\\Software\\X\\Dir", 1, u"HKCU\\Software\\X\\Dir"},
        {u"<MASTER>", 0, u"<MASTER>"},
        {u"<os>\\Tools", 0, u"C:\\Windows\\Tools"},
        {u"%Root%\\Apps", 0, u"D:\\Apps"},
        {u"\\\\server\\share\\app", 0, u"\\\\server\\share\\app"},
    };
    for (const Case& c : cases) {
        Environment e;
        vd::InstallSettings s = MinimalSettings();
        s.DefaultInstallDir = Utf16(c.stored);
        s.Bitness = c.bitness;
        EXPECT_EQ(U16(DecodeWithRules(s, e).DefaultInstallDir), c.expected)
            << std::string(c.stored.begin(), c.stored.end());
    }
}

TEST(SettingsRules, DefaultsOfEmptyFields) {
    Environment e;
    vd::InstallSettings s = MinimalSettings();
    s.Publisher = Utf16(u"  \t");
    s.ProductName = Utf16(u"Zoë €Ж");
    s.UninstallKey = Text(" ");
    s.ProductFlags = vd::pf::kMasterRequired.mask;
    s.MasterTitle = Text("Boss");
    s.WindowTitle = Utf16(u"<product> <description> on <os>");
    const vd::InstallSettings got = DecodeWithRules(s, e);
    EXPECT_EQ(U16(got.ProductDescription), u"Zoë €Ж");
    EXPECT_EQ(BytesOf(got.ProductNameNarrow), "Zo\xeb \x80?") << "code page 1252, ? for the rest";
    EXPECT_EQ(BytesOf(got.SharedPath), BytesOf(got.ProductNameNarrow))
        << "a blank publisher does not count";
    EXPECT_EQ(U16(got.ProductStartMenu), u"Zoë €Ж");
    EXPECT_EQ(BytesOf(got.UninstallKey), BytesOf(got.ProductNameNarrow));
    EXPECT_EQ(U16(got.MasterNameW), u"Zoë €Ж");
    EXPECT_EQ(BytesOf(got.MasterTitle), "Boss");
    EXPECT_EQ(U16(got.WindowTitle), u"Zoë €Ж Zoë €Ж on C:\\Windows");

    s.Publisher = Utf16(u"Pub");
    EXPECT_EQ(BytesOf(DecodeWithRules(s, e).SharedPath), "Pub");
}

TEST(SettingsRules, CommandLineProductNameWins) {
    Environment e;
    e.env.productNameOverride = Utf16(u"Other");
    vd::InstallSettings s = MinimalSettings();
    s.ProductDescription.Clear();
    const vd::InstallSettings got = DecodeWithRules(s, e);
    EXPECT_EQ(U16(got.ProductName), u"Other");
    EXPECT_EQ(U16(got.ProductDescription), u"Other");
}

TEST(SettingsRules, HooksAndFlagRules) {
    struct Case {
        uint64_t flags;
        uint8_t bitness;
        bool iconsSupported;
        int backgrounds, redirections;
        bool buttonIcons;
    } cases[] = {
        {0, 0, true, 1, 0, true},
        {vd::pf::kNoBackgroundWindow.mask, 1, true, 0, 1, true},
        {0, 1, false, 1, 1, false},
    };
    for (const Case& c : cases) {
        Environment e;
        e.env.buttonIconsSupported = c.iconsSupported;
        vd::InstallSettings s = MinimalSettings();
        s.ProductFlags = c.flags;
        s.Bitness = c.bitness;
        const Bytes stream = EncodeSettings(s);
        vd::PackageStream in(vd::String::FromBytes(stream.data(), int32_t(stream.size())));
        vd::InstallSettings got;
        ASSERT_EQ(vd::DecodeSettings(in, vd::pf2::kButtonIcons.mask,
                                     vd::PackageChecksum(stream.data(), stream.size()), &got,
                                     &e.env),
                  0);
        EXPECT_EQ(e.backgrounds, c.backgrounds);
        EXPECT_EQ(e.redirections, c.redirections);
        EXPECT_EQ(got.Has(vd::pf2::kButtonIcons), c.buttonIcons);
    }
}

TEST(SettingsRules, BackgroundComesBeforeTheChecksumVerdict) {
    Environment e;
    vd::InstallSettings got;
    EXPECT_EQ(Decode(EncodeSettings(MinimalSettings()), &got, &e.env, 0x1234),
              vd::kErrorSettingsChecksum);
    EXPECT_EQ(e.backgrounds, 1);
}

TEST(SettingsRules, MessagesGetCrLfLineBreaks) {
    struct Case {
        std::u16string stored, shown;
    } cases[] = {
        {u"a\nb", u"a\r\nb"},   {u"a\rb", u"a\r\nb"},   {u"a\n\rb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb"}, {u"\n\n", u"\r\n\r\n"}, {u"a\r\n\rb", u"a\r\n\r\nb"},
        {u"none", u"none"},
    };
    for (const Case& c : cases) {
        vd::String text = Utf16(c.stored);
        vd::NormalizeLineBreaksW(text);
        EXPECT_EQ(U16(text), c.shown);
    }
}

vd::InstallSettings WithLanguages(std::initializer_list<std::u16string> names) {
    vd::InstallSettings s = MinimalSettings(2);
    s.Messages.languages.Clear();
    s.Messages.texts.Clear();
    for (const std::u16string& n : names)
        s.Messages.languages.Append(Utf16(n));
    for (int m = 0; m < 2; ++m)
        for (const std::u16string& n : names)
            s.Messages.texts.Append(Utf16(n + u" " + std::u16string(1, u'0' + m) + u" <product>"));
    return s;
}

TEST(Languages, InitialAndPreselectedLanguage) {
    struct Case {
        std::vector<std::u16string> names;
        std::u16string locale;
        int initial, preselected;
    } cases[] = {
        {{u"Deutsch", u"English", u"Français"}, u"Français", 1, 2},
        {{u"english", u"Deutsch"}, u"Deutsch (Deutschland)", 0, 1},
        {{u"English", u"English"}, u"", 1, 0}, // the last exact name; the first prefix
        {{u"Deutsch", u"English (US)"}, u"Klingon", 0, 1},
        {{u"Deutsch", u"Nederlands"}, u"Klingon", 0, 0},
        {{u"Deutsch", u"Nederlands"}, u"neder  ", 0, 1},
    };
    for (const Case& c : cases) {
        vd::MessageTable t;
        for (const std::u16string& n : c.names)
            t.languages.Append(Utf16(n));
        EXPECT_EQ(vd::InitialLanguage(t), c.initial);
        EXPECT_EQ(vd::PreselectLanguage(t, Utf16(c.locale)), c.preselected);
    }
}

TEST(Languages, MessageLookup) {
    vd::InstallSettings s = WithLanguages({u"Deutsch", u"English", u"Français"});
    s.ProductName = Utf16(u"Demo");
    vd::SetMessageSource(&s, Utf16(u"C:\\Windows"));
    EXPECT_EQ(vd::CurrentLanguage(), 1);
    EXPECT_EQ(U16(vd::Message(1)), u"English 1 Demo");
    EXPECT_TRUE(vd::Message(2).IsEmpty()) << "Message(M)";
    EXPECT_TRUE(vd::Message(-1).IsEmpty());
    vd::SetLanguage(3);
    EXPECT_TRUE(vd::Message(0).IsEmpty()) << "language outside the row";
    vd::SetLanguage(0);
    EXPECT_EQ(U16(vd::Message(0)), u"Deutsch 0 Demo");
    vd::SetMessageSource(nullptr, vd::String());
    EXPECT_TRUE(vd::Message(0).IsEmpty());
}

TEST(Languages, ChooseLanguage) {
    struct Case {
        std::vector<std::u16string> names;
        bool automatic, hasDialog, cancel;
        bool result;
        int language, dialogs;
    } cases[] = {
        {{u"Deutsch", u"English", u"Français"}, true, true, false, true, 1, 0},
        {{u"Deutsch"}, false, true, false, true, 0, 0},
        {{u"Deutsch", u"English"}, false, false, false, true, 0, 0}, // preselected by locale
        {{u"Deutsch", u"English"}, false, true, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        vd::InstallSettings s = MinimalSettings(1);
        s.Messages.languages.Clear();
        s.Messages.texts.Clear();
        for (const std::u16string& n : c.names) {
            s.Messages.languages.Append(Utf16(n));
            s.Messages.texts.Append(Utf16(u"title " + n));
        }
        vd::SetMessageSource(&s, vd::String());
        struct Seen {
            int dialogs = 0;
            std::u16string title;
            bool cancel;
        } seen;
        seen.cancel = c.cancel;
        vd::LanguageStep step;
        step.automatic = c.automatic;
        step.localeLanguageName = Utf16(u"Deutsch (Österreich)");
        step.context = &seen;
        if (c.hasDialog)
            step.dialog = [](int32_t, void* ctx) {
                Seen* s = static_cast<Seen*>(ctx);
                ++s->dialogs;
                return !s->cancel;
            };
        step.setTitle = [](const vd::String& text, void* ctx) {
            static_cast<Seen*>(ctx)->title = U16(text);
        };
        EXPECT_EQ(vd::ChooseLanguage(step), c.result);
        EXPECT_EQ(vd::CurrentLanguage(), c.language);
        EXPECT_EQ(seen.dialogs, c.dialogs);
        if (c.result) EXPECT_EQ(seen.title, u"title " + c.names[size_t(c.language)]);
    }
    vd::SetMessageSource(nullptr, vd::String());
}

} // namespace
