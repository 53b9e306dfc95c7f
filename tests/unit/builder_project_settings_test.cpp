// Each project key lands in its field or flag bit of the package model, and a project
// that says nothing gets the defaults of a modern installer with uninstall support.
#include "builder_project_fixture.h"

#include "package/password.h"

#include <functional>
#include <set>
#include <variant>

namespace vd::builder::testing {
namespace {

using Flag = std::variant<ProductFlag, ProductFlag2>;

// The two flag words have different flag types, and visiting the variant picks the matching
// overload of InstallSettings::Has. That lets one table hold the flags of both words.
bool Has(const InstallSettings& s, Flag flag) {
    return std::visit([&](auto f) { return s.Has(f); }, flag);
}

// One boolean key and the bit it drives. The bit is set when the key's value differs from inverse:
// wizard.allow_cancel is true by default with inverse true, so kNoCancel starts clear and is set
// by allow_cancel = false.
struct FlagKey {
    const char* section; // "batch.pre_install" for a sub-table
    const char* key;
    Flag flag;
    bool keyDefault; // the key's value when absent
    bool inverse;    // the bit is set when the key is false
};

// keyDefault has to be the loader's real default, because the test writes its opposite; with a
// wrong one the written value would be the default and nothing would change. A new named bit needs
// a row here, unless CoverEveryNamedBit lists it as derived.
const FlagKey kFlagKeys[] = {
    {"existing", "must_uninstall", pf::kMustUninstall, false, false},
    {"uninstall", "start_menu_shortcut", pf::kUninstallShortcutStartMenu, true, false},
    {"uninstall", "enabled", pf::kUninstallSupport, true, false},
    {"uninstall", "ask_before_removing_fonts", pf::kAskRemoveFonts, false, false},
    {"package", "compress", pf::kCompressedBlocks, true, false},
    {"log", "always", pf::kAlwaysWriteLog, true, false},
    {"wizard", "ask_folder", pf::kAskInstallDir, true, false},
    {"install", "single_instance", pf::kSingleInstance, true, false},
    {"uninstall", "automatic", pf::kUninstallAutomatic, false, false},
    {"uninstall", "remove_install_folder", pf::kUninstallRemoveInstallDir, false, false},
    {"install", "replace_in_use_at_restart", pf::kReplaceAnyInUse, true, false},
    {"install", "add_to_path", pf::kAddToSearchPath, false, false},
    {"master", "required", pf::kMasterRequired, false, false},
    {"uninstall", "ask_before_removing_shared_files", pf::kAskDeleteSharedFiles, false, false},
    {"install", "verify_files", pf::kVerifyWrittenFiles, false, false},
    {"install", "clear_attributes_on_retry", pf::kClearAttributesOnRetry, true, false},
    {"log", "list_files", pf::kLogInstalledFiles, true, false},
    {"wizard", "allow_cancel", pf::kNoCancel, true, true},
    {"finish", "show_summary", pf::kNoSummary, true, true},
    {"batch.pre_install", "quiet", pf::kQuietPreInstallBatch, true, false},
    {"batch.post_install", "quiet", pf::kQuietPostInstallBatch, true, false},
    {"batch.exit", "quiet", pf::kQuietExitBatch, true, false},
    {"batch.uninstall_before", "quiet", pf::kQuietUninstallBatch1, true, false},
    {"batch.uninstall_after", "quiet", pf::kQuietUninstallBatch2, true, false},
    {"existing", "ask", pf::kNoExistingInstallQuestion, true, true},
    {"background", "enabled", pf::kNoBackgroundWindow, true, true},
    {"wizard", "confirm_folder", pf::kConfirmInstallDir, false, false},
    {"package", "check_stub", pf::kCheckStubChecksum, true, false},
    {"uninstall", "desktop_shortcut", pf::kUninstallShortcutDesktop, false, false},
    {"start_menu", "ask", pf::kAskStartMenuFolder, false, false},
    {"install", "errors_in_automatic_mode", pf::kErrorsInAutomaticMode, false, false},
    {"existing", "compare_versions", pf::kCompareVersions, true, false},
    {"install", "refuse_network_folder", pf::kRefuseNetworkDestination, false, false},
    {"uninstall", "folder_shortcut", pf::kUninstallShortcutInUninstallDir, false, false},
    {"background", "full_screen", pf::kFullScreenBackground, false, false},
    {"finish", "ask_restart_in_automatic_mode", pf::kAskRestartInAutomaticMode, false, false},
    {"background", "keep_title_on_language_change", pf::kKeepTitleOnLanguageChange, false, false},
    {"wizard", "greeting", pf::kNoGreeting, true, true},
    {"existing", "warn_old_versions", pf::kAskBeforeOverOldVersion, false, false},
    {"uninstall", "restart", pf::kUninstallRestartNeeded, false, false},
    {"wizard", "keep_readme_files", pf::kKeepReadmeFiles, false, false},
    {"wizard", "keep_license_files", pf::kKeepLicenseFiles, false, false},
    {"wizard", "show_file_names", pf::kProgressWithoutPaths, true, true},
    {"install", "grant_folder_rights", pf::kGrantFolderRights, false, false},
    {"install", "grant_shared_folder_rights", pf::kGrantSharedFolderRights, false, false},
    {"wizard", "show_progress", pf::kShowProgress, true, false},
    {"wizard", "program_icon", pf::kDialogProgramIcon, true, false},
    {"finish", "restart_marker", pf::kWriteRebootMarker, false, false},
    {"uninstall", "keep_log", pf::kUninstallKeepLog, false, false},
    {"portable", "refuse", pf::kRefuseRemovableDestination, false, false},
    {"portable", "no_uninstall", pf::kNoUninstallOnRemovable, false, false},
    {"finish", "offer_log", pf::kOfferViewLog, false, false},
    {"log", "start_menu_shortcut", pf::kLogShortcut, false, false},
    {"batch.upgrade", "quiet", pf::kQuietUpgradeBatch, true, false},
    {"batch.reinstall", "quiet", pf::kQuietReinstallBatch, true, false},
    {"batch.reinstall", "same_version_only", pf2::kReinstallBatchSameVersionOnly, false, false},
    {"install", "restore_point", pf2::kRestorePoint, false, false},
    {"finish", "run_program_checked", pf2::kLaunchApp2Ticked, false, false},
    {"finish", "open_program_checked", pf2::kLaunchAppTicked, true, false},
    {"finish", "open_document_checked", pf2::kLaunchDocTicked, false, false},
    {"uninstall", "small_uninstaller", pf2::kUninstallerWithoutPackage, true, false},
    {"batch.pre_install", "log", pf2::kNamedPreInstallBatch, true, false},
    {"batch.post_install", "log", pf2::kNamedPostInstallBatch, true, false},
    {"batch.upgrade", "log", pf2::kNamedUpgradeBatch, true, false},
    {"batch.reinstall", "log", pf2::kNamedReinstallBatch, true, false},
    {"wizard", "button_icons", pf2::kButtonIcons, true, false},
    {"portable", "no_shortcuts", pf2::kNoShortcutsOnRemovable, false, false},
    {"install", "remove_folder_value", pf2::kRemoveInstallDirValue, true, false},
    {"desktop", "folder_is_product", pf2::kEmptyDesktopFolderIsProduct, false, false},
    {"portable", "no_registry", pf2::kNoRegistryOnRemovable, false, false},
    {"install", "ascii_folder_only", pf2::kAsciiDestinationOnly, false, false},
    {"portable", "no_associations", pf2::kNoAssociationsOnRemovable, false, false},
    {"uninstall", "show_completion", pf2::kUninstallCompletionMessage, true, false},
    {"portable", "no_firewall", pf2::kNoFirewallOnRemovable, false, false},
};

// The parameterised tests are registered as Every/FlagKeys, so the plain TEST further down can use
// the same suite name without clashing.
class FlagKeys : public ::testing::TestWithParam<FlagKey> {};

TEST_P(FlagKeys, DefaultAndFlippedValue) {
    ScratchFolder folder;
    const FlagKey& k = GetParam();
    // The text sets the key to the opposite of its default, in a table of its own after the
    // [product] lines.
    std::string extra = "[" + std::string(k.section) + "]\n" + k.key + " = " +
                        (k.keyDefault ? "false" : "true") + "\n";
    // Shared-folder rights take effect only with folder rights.
    if (std::string(k.key) == "grant_shared_folder_rights") extra += "grant_folder_rights = true\n";
    // The default is read from a project without the key at all, so this also covers what the
    // loader does when the key is missing.
    auto plain = Load(folder, kMinimal).input.settings;
    auto flipped = Load(folder, kMinimal + extra).input.settings;
    // Both lines use the same two columns: the bit starts as keyDefault != inverse and has to be
    // the opposite once the key is flipped. For uninstall.enabled, true and not inverse, it is set
    // first and clear afterwards.
    EXPECT_EQ(Has(plain, k.flag), k.keyDefault != k.inverse) << k.section << "." << k.key;
    EXPECT_EQ(Has(flipped, k.flag), k.keyDefault == k.inverse) << k.section << "." << k.key;
}

// GoogleTest accepts only letters, digits and underscores in a test name, so the dot of a
// sub-table is replaced: batch.pre_install and quiet give batch_pre_install_quiet. Section and key
// together must be unique.
INSTANTIATE_TEST_SUITE_P(Every, FlagKeys, ::testing::ValuesIn(kFlagKeys), [](auto& info) {
    std::string name = std::string(info.param.section) + "_" + info.param.key;
    for (auto& c : name)
        if (c == '.') c = '_';
    return name;
});

// Every bit a package can set has a key; the rest are run-time or derived bits.
TEST(FlagKeys, CoverEveryNamedBit) {
    // Each flag word has a set of its own, since the same mask value can stand for different bits
    // in the two words.
    std::set<std::uint64_t> keyed1;
    std::set<std::uint32_t> keyed2;
    for (auto& k : kFlagKeys) {
        // get_if gives null for a flag of the second word, so the else branch can take the other
        // alternative without a check.
        if (auto f = std::get_if<ProductFlag>(&k.flag))
            keyed1.insert(f->mask);
        else
            keyed2.insert(std::get<ProductFlag2>(k.flag).mask);
    }
    // A pending restart is run-time state; the bitmap bit follows [background] image.
    const std::set<std::uint64_t> derived1 = {pf::kRestartNeeded.mask, pf::kBackgroundBitmap.mask};
    // The cipher: set by the writer from [package] encrypt; the exit-code form by a choice
    // (ProjectExitCodes below).
    const std::set<std::uint32_t> derived2 = {pf2::kCipher.mask, pf2::kDetailedExitCodes.mask};
    for (int i = 0; i < kProductFlagNameCount; ++i) {
        int bit = kProductFlagNames[i].bit;
        // The 1 is widened to 64 bits before the shift, because shifting a plain int to a bit
        // beyond its width is undefined. The second word is 32 bits wide and is handled with a
        // type of that size.
        EXPECT_TRUE(keyed1.count(std::uint64_t(1) << bit) ||
                    derived1.count(std::uint64_t(1) << bit))
            << "ProductFlags bit " << bit << " (" << kProductFlagNames[i].name << ") has no key";
    }
    for (int i = 0; i < kProductFlags2NameCount; ++i) {
        int bit = kProductFlags2Names[i].bit;
        EXPECT_TRUE(keyed2.count(std::uint32_t(1) << bit) ||
                    derived2.count(std::uint32_t(1) << bit))
            << "ProductFlags2 bit " << bit << " (" << kProductFlags2Names[i].name << ") has no key";
    }
}

// A choice of two forms; the classic one, the default, leaves the bit clear.
TEST(ProjectExitCodes, DetailedSetsItsBit) {
    ScratchFolder folder;
    // The bit has to be clear both without the key and with "classic" written out, so the default
    // and the named form can't drift apart.
    EXPECT_FALSE(Load(folder, kMinimal).input.settings.Has(pf2::kDetailedExitCodes));
    auto with = [&](const char* form) {
        return Load(folder, kMinimal + "[install]\nexit_codes = \"" + form + "\"\n")
            .input.settings.Has(pf2::kDetailedExitCodes);
    };
    EXPECT_FALSE(with("classic"));
    EXPECT_TRUE(with("detailed"));
}

// Pins what a project with just a name and a version gets. A changed default in the loader shows
// up here even when the tests of single keys still pass, because those set their values
// themselves.
TEST(ProjectDefaults, MakeAModernInstaller) {
    ScratchFolder folder;
    // The version is there to show how the default window title uses it.
    auto project = Load(folder, kMinimal + "version = \"2.5\"\n");
    auto& s = project.input.settings;
    EXPECT_EQ(Wide(s.ProductName), "App");
    // The version is put in while loading, but <product> stays in the stored title as a
    // placeholder. The taskbar text below holds the name itself.
    EXPECT_EQ(Wide(s.WindowTitle), "<product> 2.5");
    EXPECT_EQ(Bytes(s.TaskbarText), "App");
    EXPECT_EQ(Bytes(s.UninstallerFileName), "uninstall.exe");
    EXPECT_EQ(Bytes(s.UninstallSubdir), "uninstall");
    EXPECT_TRUE(s.DefaultInstallDir.IsEmpty()); // the product name under Program Files
    // The value for all users; all_users = false in the Install row gives 0.
    EXPECT_EQ(s.ShortcutMode, 1);
    EXPECT_EQ(s.InstallMode, 0);
    EXPECT_EQ(s.ProgressAlign, 27u);
    EXPECT_EQ(s.PictureFrame, 1);
    EXPECT_EQ(s.Styles.greeting, 2);
    EXPECT_EQ(s.Styles.summary, 2);
    EXPECT_EQ(s.BitmapSize, 100u);
    // No transparent colour index is given, and 0 could not say so, being an index itself.
    EXPECT_EQ(s.BitmapTPI, -1);
    EXPECT_EQ(s.CopyrightPos, 0);
    EXPECT_FALSE(s.MonoColor);
    EXPECT_TRUE(s.InstallPassword.IsEmpty());
    // With no time in the project the field keeps its zero value and does not take the clock's,
    // which would make every build differ.
    EXPECT_EQ(s.UninstallerTime, DateTime{});
    EXPECT_EQ(s.Messages.LanguageCount(), 1);
    EXPECT_EQ(Wide(s.Messages.languages[0]), "English");
    // The size of the message table, so adding or removing a message means changing this number
    // too.
    EXPECT_EQ(s.Messages.messageCount, 114);
    // The output is placed in the project's folder, not in the directory the test runs in.
    EXPECT_EQ(project.output, folder.path() / "setup.exe");
    EXPECT_FALSE(project.input.options.encrypt);
    EXPECT_EQ(project.input.options.compressionLevel, 9);
    EXPECT_TRUE(project.input.files.empty());
}

// One project text and a function that looks at the result. A function is used rather than an
// expected value because the fields differ in type and a row checks several of them at once.
struct ValueKey {
    const char* name;
    std::string toml; // after the minimal [product] table
    std::function<void(const Project&)> check;
};

// The function in a row has no printable form, so the name stands for the row in GoogleTest's
// output.
void PrintTo(const ValueKey& v, std::ostream* out) {
    *out << v.name;
}

class ValueKeys : public ::testing::TestWithParam<ValueKey> {};

// Every row gets the same four files, whether it uses them or not, so a row needs nothing beyond
// its text. The strings of the icon are built with explicit lengths, since a plain literal would
// end at its first zero byte.
TEST_P(ValueKeys, LandInTheirField) {
    ScratchFolder folder;
    // One 16x16 image: a bitmap header and nothing more.
    folder.Write("app.ico", std::string("\0\0\1\0\1\0", 6) +
                                std::string("\x10\x10\0\0\1\0\x20\0\x28\0\0\0\x16\0\0\0", 16) +
                                std::string("\x28\0\0\0", 4) + std::string(36, 'i'));
    // 2 + 60 bytes, so 62. The icon is as long, 6 + 16 + 4 + 36, and its entry agrees with that:
    // an image of 0x28 = 40 bytes at offset 0x16 = 22.
    folder.Write("bg.bmp", "BM" + std::string(60, 'b'));
    folder.Write("eula.rtf", "{\\rtf1 terms}");
    // The é is two bytes of UTF-8 here; the Batches row expects it back as the single byte E9.
    folder.Write("before.cmd", "echo caf\xC3\xA9\r\n");
    // The loaded project is a temporary that lives until the check returns, so a check must not
    // keep references into it.
    GetParam().check(Load(folder, kMinimal + GetParam().toml));
}

// Shorthand for the rows below. It works only where the project parameter is called p, and it is
// undefined after the table so that the single letter does not leak further.
#define S p.input.settings
// A row's text follows kMinimal directly, while [product] is still open. That is why the Product
// row starts with bare keys and the others open a table first.
const ValueKey kValueKeys[] = {
    {"Product",
     "version = \"1.2\"\npublisher = \"Ünïcode Ltd\"\ndescription = \"Tool\"\nbitness = "
     "\"64-bit\"\nregistry_key = 'Vendor\\App'\nicon = \"app.ico\"\nexcluded_systems = [\"95\", "
     "\"xp\", \"server-2016\"]\n",
     [](const Project& p) {
         EXPECT_EQ(Bytes(S.DisplayVersion), "1.2");
         EXPECT_EQ(Wide(S.Publisher), "Ünïcode Ltd");
         EXPECT_EQ(Wide(S.ProductDescription), "Tool");
         EXPECT_EQ(S.Bitness, 1);
         EXPECT_EQ(Wide(S.ProductRegistry), "Vendor\\App");
         // The whole icon file is stored, all 62 bytes of it.
         EXPECT_EQ(S.ProductIcon.Length(), 62);
         // Three system names give three separate bits, joined into one mask.
         EXPECT_EQ(S.ExcludedSystems, 4u | 256u | 65536u);
     }},
    {"Install",
     "[install]\nfolder = '%ProgramsDir%\\App'\nfolder_registry_value = "
     "'HKLM\\Software\\App\\Path'\nmode = \"automatic\"\nextra_space = 1000\npause = "
     "250\nall_users "
     "= false\nshared_folder = \"Shared\"\nshared_folder_base = \"common-files-64\"\n",
     [](const Project& p) {
         EXPECT_EQ(Wide(S.DefaultInstallDir), "%ProgramsDir%\\App");
         // The path gets the same leading backslash as the keys in the registry lines.
         EXPECT_EQ(Bytes(S.InstallDirValue), "\\HKLM\\Software\\App\\Path");
         EXPECT_EQ(S.InstallMode, 1);
         // The key belongs to [install], but its field is in the Styles record.
         EXPECT_EQ(S.Styles.ExtraSpace, 1000);
         EXPECT_EQ(S.PauseCount, 250);
         // The opposite of the default, which is 1.
         EXPECT_EQ(S.ShortcutMode, 0);
         EXPECT_EQ(Bytes(S.SharedPath), "Shared");
         EXPECT_EQ(S.SharedPathBase, 3);
     }},
    {"PasswordIsHashedNotStored", "[install]\npassword = \"s3cret\"\n",
     [](const Project& p) {
         // The stored text starts with the scheme and the number of rounds, here 1000 from Quiet,
         // each followed by a dollar sign. Changing the rounds in the options therefore has to
         // change the stored text.
         std::string stored = Bytes(S.InstallPassword);
         EXPECT_TRUE(
             stored.starts_with("pbkdf2-sha256$" + std::to_string(kTestPasswordIterations) + "$"))
             << stored;
         // Quiet lowers the rounds for every other load in these tests, so the default is read
         // from a fresh LoadOptions; nothing else here would notice it dropping.
         EXPECT_GE(LoadOptions().passwordIterations, 100000u) << "the shipped default";
         EXPECT_EQ(stored.find("s3cret"), std::string::npos);
         std::u16string typed = u"s3cret";
         // The check takes the password as UTF-16 and the stored text as bytes. It has to accept
         // the original password, so a hash that merely looks right is not enough.
         EXPECT_TRUE(
             CheckInstallPassword(typed.data(), typed.size(), stored.data(), stored.size()));
     }},
    {"ExistingAndMaster",
     "[existing]\nmust_uninstall_below = \"3.0\"\nno_downgrade_below = \"2.0\"\nold_versions_below "
     "= \"1.5\"\n[master]\nname = \"Suite\"\ntitle = \"The Suite\"\nmin_version = \"4\"\n",
     [](const Project& p) {
         EXPECT_TRUE(S.Has(pf::kMustUninstall)); // implied by the version
         EXPECT_EQ(Bytes(S.MustUninstallBelow), "3.0");
         EXPECT_EQ(Bytes(S.NoDowngradeBelow), "2.0");
         // Set by old_versions_below alone; the row never writes warn_old_versions.
         EXPECT_TRUE(S.Has(pf::kAskBeforeOverOldVersion));
         EXPECT_EQ(Bytes(S.OldVersionLimit), "1.5");
         EXPECT_TRUE(S.Has(pf::kMasterRequired)); // the table says so
         EXPECT_EQ(Bytes(S.MasterName), "Suite");
         EXPECT_EQ(Bytes(S.MasterTitle), "The Suite");
         EXPECT_EQ(Bytes(S.MasterMinVersion), "4");
     }},
    {"Uninstall",
     "[uninstall]\nprogram = \"remove.exe\"\nfolder = 'data/uninst'\nkey = \"AppKey\"\nicon = "
     "\"app.ico\"\nsupport_url = \"https://help.example\"\ntime = 2024-05-06T07:08:09Z\n",
     [](const Project& p) {
         EXPECT_EQ(Bytes(S.UninstallerFileName), "remove.exe");
         // The project may write a forward slash, and the package gets the backslash Windows uses.
         EXPECT_EQ(Bytes(S.UninstallSubdir), "data\\uninst");
         EXPECT_EQ(Bytes(S.UninstallKey), "AppKey");
         EXPECT_EQ(S.UninstallerIcon.Length(), 62);
         EXPECT_EQ(Wide(S.SupportOffer), "https://help.example");
         // The Z marks the time as UTC, so it is stored unshifted.
         EXPECT_EQ(S.UninstallerTime, (DateTime{2024, 5, 6, 7, 8, 9}));
     }},
    {"OffsetTimeIsUtc", "[uninstall]\ntime = 2024-01-01T01:30:00+02:00\n",
     [](const Project& p) {
         // 01:30 at two hours ahead of UTC is 23:30 of the day before, which here also moves the
         // month and the year back. An offset handled as a mere change of the hour would fail.
         EXPECT_EQ(S.UninstallerTime, (DateTime{2023, 12, 31, 23, 30, 0}));
     }},
    {"FinishAndNotify",
     "[finish]\nopen_program = 'app.exe'\nrun_program = 'setup2.exe'\nopen_document = "
     "'read me.txt'\n[notify]\ninstall = \"i\"\nupgrade = \"u\"\ndowngrade = \"d\"\nreinstall = "
     "\"r\"\nuninstall = \"x\"\n",
     [](const Project& p) {
         EXPECT_EQ(Bytes(S.LaunchApp), "app.exe");
         EXPECT_EQ(Bytes(S.LaunchApp2), "setup2.exe");
         EXPECT_EQ(Bytes(S.LaunchDoc), "read me.txt");
         // Five one-letter values joined in a fixed order, so two keys that were swapped would
         // change the word.
         EXPECT_EQ(Bytes(S.NotifyInstallURL) + Bytes(S.NotifyUpgradeURL) +
                       Bytes(S.NotifyDowngradeURL) + Bytes(S.NotifyReinstallURL) +
                       Bytes(S.NotifyURL),
                   "iudrx");
     }},
    {"ShortcutPlaces",
     "[start_menu]\nfolder = 'Vendor\\App'\n[desktop]\nfolder = \"App Tools\"\nfolder_icon = "
     "\"app.ico\"\n[taskbar]\npin = '\"%InstallDir%\\app.exe\" -x'\nname = \"App\"\n",
     [](const Project& p) {
         EXPECT_EQ(Wide(S.ProductStartMenu), "Vendor\\App");
         EXPECT_EQ(Wide(S.DesktopFolderName), "App Tools");
         EXPECT_EQ(S.DesktopFolderIcon.Length(), 62);
         // The quotes around the program and the argument after it are kept: this is a command
         // line, not a path.
         EXPECT_EQ(Wide(S.TaskbarPinCommand), "\"%InstallDir%\\app.exe\" -x");
         EXPECT_EQ(Wide(S.TaskbarPinName), "App");
     }},
    {"Portable",
     "[portable]\nshared_subfolder = \"shared\"\nroot_shortcut = 'app.exe /portable'\n"
     "root_shortcut_name = \"Start <product>\"\n",
     [](const Project& p) {
         EXPECT_EQ(Bytes(S.SharedSubdir), "shared");
         EXPECT_EQ(Wide(S.RootShortcutCommand), "app.exe /portable");
         // The placeholder is stored as written and not replaced while loading.
         EXPECT_EQ(Bytes(S.RootShortcutName), "Start <product>");
     }},
    {"Package",
     "[package]\noutput = \"out/app-setup.exe\"\nengine = \"engine.exe\"\ncompression_level = "
     "3\nencrypt = true\nrandom_keys = true\ndata_placement = \"beyond-image\"\n",
     [](const Project& p) {
         // Relative paths for the output and the engine are both taken from the project's folder.
         EXPECT_EQ(p.output, p.folder / "out/app-setup.exe");
         EXPECT_EQ(p.engine, p.folder / "engine.exe");
         EXPECT_EQ(p.input.options.compressionLevel, 3);
         EXPECT_TRUE(p.input.options.encrypt);
         EXPECT_TRUE(p.input.options.randomCipherKey);
         EXPECT_EQ(p.input.options.placement, DataPlacement::BeyondImage);
     }},
    {"Batches",
     "[batch]\npre_install = \"echo café\"\nuninstall_after = { file = \"before.cmd\" }\n"
     "[batch.post_install]\nscript = \"echo done\"\n",
     [](const Project& p) {
         // The row uses three spellings of a script: a string, a table naming a file and a table
         // of its own with a script key.
         EXPECT_EQ(Bytes(S.PreInstallBatch), "echo caf\xE9"); // code page 1252
         EXPECT_EQ(Bytes(S.PostInstallBatch), "echo done");
         // The file's text is converted like the inline one, and its CR LF at the end is kept.
         EXPECT_EQ(Bytes(S.UninstallBatch2), "echo caf\xE9\r\n");
         EXPECT_TRUE(S.ExitBatch.IsEmpty());
     }},
    {"Wizard",
     "[wizard]\ntitle = \"<product> Setup\"\ngreeting_link = \"https://example.com\"\n"
     "picture_frame = \"border\"\nprogress_horizontal = \"left\"\nprogress_vertical = "
     "\"bottom\"\nlayout = \"plain\"\nreadme_layout = \"picture\"\n",
     [](const Project& p) {
         EXPECT_EQ(Wide(S.WindowTitle), "<product> Setup");
         EXPECT_EQ(Wide(S.GreetingLinkURL), "https://example.com");
         EXPECT_EQ(S.PictureFrame, 2);
         // The horizontal and the vertical choice are separate bits in one field: 1 for left and
         // 16 for bottom.
         EXPECT_EQ(S.ProgressAlign, 1u | 16u);
         auto& st = S.Styles;
         EXPECT_EQ(st.greeting, 0); // a plain greeting is a message box
         // The layout key sets all pages at once. With no negative style among them, a sum of 0
         // means each of the six is 0.
         EXPECT_EQ(
             st.language + st.license + st.installDir + st.startMenu + st.progress + st.summary, 0);
         // The page's own key wins over the general layout.
         EXPECT_EQ(st.readme, 1);
     }},
    {"Background",
     "[background]\ntaskbar_text = \"App setup\"\ntitle = \"Welcome\"\ntitle_size = 1.5\n"
     "title_color = \"#102030\"\ntitle_shadow = 3\ntitle_position = \"bottom-center\"\n"
     "title_font = [\"Georgia\", \"Arial\"]\ntop_color = \"#000080\"\nbottom_color = \"#000080\"\n"
     "image = \"bg.bmp\"\nimage_size = 50\nimage_mode = \"tile\"\nimage_transparent_index = 7\n"
     "copyright = \"© Example\"\ncopyright_position = \"top-right\"\ncopyright_color = "
     "\"#FF0000\"\ncopyright_size = 0.5\ncopyright_font = \"Verdana\"\n",
     [](const Project& p) {
         EXPECT_EQ(Bytes(S.TaskbarText), "App setup");
         EXPECT_EQ(Bytes(S.DisplayTitle), "Welcome");
         EXPECT_EQ(S.TitleSize, 1.5);
         // #102030 is red 10, green 20 and blue 30, and the bytes are stored the other way round,
         // as in a Windows COLORREF. In the same way #000080 becomes 0x800000 further down.
         EXPECT_EQ(S.TitleColor, 0x302010u); // red in the low byte
         EXPECT_EQ(S.TitleShadow, 3);
         EXPECT_EQ(S.TitlePosition, 5);
         EXPECT_EQ(Bytes(S.TitleFont), "Georgia, Arial");
         EXPECT_EQ(S.TopColor, 0x800000u);
         // No key sets this: the top and bottom colours of the row are equal.
         EXPECT_TRUE(S.MonoColor);
         EXPECT_EQ(S.BackgroundBitmap.Length(), 62);
         // This bit has no key of its own and comes from the image being given, which is why
         // CoverEveryNamedBit counts it as derived.
         EXPECT_TRUE(S.Has(pf::kBackgroundBitmap));
         EXPECT_EQ(S.BitmapSize, 50u);
         EXPECT_EQ(S.StretchMode, 3u);
         EXPECT_EQ(S.BitmapTPI, 7);
         EXPECT_EQ(Wide(S.CopyrightText), "© Example");
         EXPECT_EQ(S.CopyrightPos, 3);
         EXPECT_EQ(S.CopyrightColor, 0x0000FFu);
         EXPECT_EQ(S.CopyrightSize, 0.5);
         EXPECT_EQ(Bytes(S.CopyrightFont), "Verdana");
     }},
    {"TextPages",
     "[[licenses]]\nfile = \"eula.rtf\"\n[[licenses]]\ntext = \"Be nice ☺\"\n[[readmes]]\ntext = "
     "\"Read me\"\n",
     [](const Project& p) {
         // An ASSERT returns only from this function, which is enough to keep the index below from
         // running past the end.
         ASSERT_EQ(S.LicenseTexts.Count(), 2);
         EXPECT_EQ(Bytes(S.LicenseTexts[0]), "{\\rtf1 terms}"); // files as they are
         // The literal is split after the mark because B is a hex digit and would otherwise be
         // read as part of the last escape. "Read me" below needs no split, as R is not one.
         EXPECT_EQ(Bytes(S.LicenseTexts[1]), "\xEF\xBB\xBF"
                                             "Be nice ☺"); // UTF-8, marked
         ASSERT_EQ(S.ReadmeTexts.Count(), 1);
         EXPECT_EQ(Bytes(S.ReadmeTexts[0]), "\xEF\xBB\xBFRead me");
     }},
};
#undef S

// The row names become test names, so they have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Sections, ValueKeys, ::testing::ValuesIn(kValueKeys),
                         [](auto& info) { return std::string(info.param.name); });

TEST(ProjectPassword, ComesFromTheEnvironmentWithAReproducibleSalt) {
    ScratchFolder folder;
    auto options = Quiet();
    options.environment = [](const std::string& name) {
        // Any other variable reads as not set, so the password can only arrive through the name in
        // the project.
        return name == "SETUP_PASSWORD" ? std::optional<std::string>("pässwort") : std::nullopt;
    };
    std::string text = kMinimal + "[install]\npassword_env = \"SETUP_PASSWORD\"\n";
    // The same project is loaded twice on purpose. Equal results show that the salt comes from the
    // input and not from a random source, so building twice gives the same package.
    auto first = Bytes(Load(folder, text, options).input.settings.InstallPassword);
    auto second = Bytes(Load(folder, text, options).input.settings.InstallPassword);
    EXPECT_EQ(first, second);
    // The environment gives UTF-8 and the check takes UTF-16, so a letter outside ASCII shows that
    // both sides hash the same bytes.
    std::u16string typed = u"pässwort";
    EXPECT_TRUE(CheckInstallPassword(typed.data(), typed.size(), first.data(), first.size()));
    // Another product, another salt.
    auto other = Bytes(Load(folder,
                            "[product]\nname = \"Other\"\n[install]\npassword_env = "
                            "\"SETUP_PASSWORD\"\n",
                            options)
                           .input.settings.InstallPassword);
    EXPECT_NE(first, other);
    // Asking for random keys gives up that reproducibility: the same product and password no
    // longer give the stored text of the first load.
    auto random = Bytes(Load(folder, text + "[package]\nrandom_keys = true\n", options)
                            .input.settings.InstallPassword);
    EXPECT_NE(first, random);
}

} // namespace
} // namespace vd::builder::testing
