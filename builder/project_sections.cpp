// The sections of plain settings: the product, the installation's behaviour, an
// existing installation, the uninstaller, the end of the installation, shortcuts,
// removable destinations and the package itself.
#include "project_context.h"

#include <algorithm>
#include <cctype>

namespace vd::builder {

namespace {

// Empty text counts as blank, because the search finds nothing in it either.
bool Blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Each name sets one bit, so ["xp", "7"] gives 256 + 4096 = 4352 and a repeated name changes
// nothing. Names must match exactly, in lower case, and a missing key excludes no system.
std::uint32_t ReadExcludedSystems(TableReader& r) {
    static const std::pair<std::string_view, std::uint32_t> kSystems[] = {
        {"other", 1},    {"win32s", 2},         {"95", 4},     {"98", 8},   {"me", 16},
        {"nt3", 32},     {"nt4", 64},           {"2000", 128}, {"xp", 256}, {"server-2003", 512},
        {"vista", 1024}, {"server-2008", 2048}, {"7", 4096},   {"8", 8192}, {"server-2012", 16384},
        {"10", 32768},   {"server-2016", 65536}};
    auto names = r.TextList("excluded_systems");
    if (!names) return 0;
    std::uint32_t mask = 0;
    for (auto& name : *names) {
        auto found = std::find_if(std::begin(kSystems), std::end(kSystems),
                                  [&](auto& entry) { return entry.first == name; });
        if (found == std::end(kSystems))
            r.FailValue("excluded_systems",
                        "\"" + name +
                            "\" names no Windows version; use other, win32s, 95, 98, me, "
                            "nt3, nt4, 2000, xp, server-2003, vista, server-2008, 7, 8, "
                            "server-2012, 10 or server-2016");
        mask |= found->second;
    }
    return mask;
}

// Names that become folders and registry keys must be plain Windows names.
void CheckPlainName(TableReader& r, std::string_view key, const std::string& name) {
    // Only the characters are tested, so an empty name passes. ReadShortcutSections relies on that
    // for a desktop folder that is not given; callers that need a name must test for it
    // themselves.
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        r.FailValue(key, "\"" + std::string(key) + "\" must not contain \\ / : * ? \" < > |");
}

// A folder below the installation folder, as the installer joins it on.
std::string RelativeFolder(TableReader& r, std::string_view key, std::string_view fallback) {
    // The fallback stands in for a missing key only; an empty string in the project stays empty
    // and means no subfolder. Trailing separators are dropped, so tools/ becomes tools, and a lone
    // / also ends up empty and is accepted.
    std::string folder = r.Text(key).value_or(std::string(fallback));
    std::replace(folder.begin(), folder.end(), '/', '\\');
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    if (folder.empty()) return folder;
    // A leading backslash or a colon would make the path absolute or name a drive, and joining it
    // to the installation folder would no longer give a folder below it.
    if (folder[0] == '\\' || folder.find(':') != std::string::npos)
        r.FailValue(key,
                    "\"" + std::string(key) + "\" must be a folder inside the installation folder");
    // Turned back to forward slashes for WindowsNameProblem, as for a shortcut's name. The
    // returned folder keeps its backslashes.
    std::string slashed = folder;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    auto problem = WindowsNameProblem(slashed);
    if (!problem.empty()) r.FailValue(key, problem);
    return ToNarrowPath(folder);
}

// Leaves the clear password in cx.password, and HashPassword turns it into the stored setting once
// the sections are read. An empty "password" means none, but a variable that is unset or empty is
// an error, so a build cannot lose its password unnoticed.
void ReadPassword(LoadContext& cx, TableReader& r) {
    auto clear = r.Text("password");
    auto variable = r.Text("password_env");
    if (clear && variable)
        r.FailKey("password_env", "give \"password\" or \"password_env\", not both");
    if (variable) {
        auto value = cx.Environment(*variable);
        if (!value || value->empty())
            r.FailValue("password_env", "the environment variable " + *variable +
                                            " that should hold the password is not set");
        clear = value;
    }
    if (!clear || clear->empty()) return;
    if (!variable)
        r.Warn("password", "the password is written in the project, where whoever reads the "
                           "project reads it; name an environment variable with password_env");
    // Counted after conversion to UTF-16, not in UTF-8 bytes, so 64 accented letters still pass.
    // The error goes to whichever key supplied the password.
    if (ToUtf16(*clear).size() > 64)
        r.FailValue(variable ? "password_env" : "password",
                    "the password is longer than the 64 characters its page accepts");
    cx.password = clear;
}

// setup.exe's own icon and version resource; the icon's frames are checked
// here, so a damaged one is an error at its place.
void ReadBranding(LoadContext& cx, TableReader& r, const std::string& name) {
    // Uses cx.limits.version and the product icon, so ReadProductSection calls it after setting
    // both. The original file name is not set here; ReadPackageSection adds it once the output is
    // known.
    Branding& b = cx.project.input.branding;
    b.productName = name;
    b.version = cx.limits.version;
    b.company = r.Text("publisher").value_or("");
    b.copyright = r.Text("copyright").value_or("");
    b.description = r.Text("setup_description").value_or(name + " Setup");
    const String& icon = cx.settings.ProductIcon;
    b.icon.assign(icon.Bytes(), icon.Bytes() + icon.Length());
    // No icon is a valid choice and leaves the branding's icon empty; the parser is not asked
    // about it.
    if (b.icon.empty()) return;
    try {
        // The result is dropped on purpose: the call is made for its exception, which is turned
        // into an error at the "icon" key.
        ParseIconFile(b.icon);
    } catch (const ResourceError& e) {
        r.FailValue("icon", std::string("\"icon\": ") + e.what());
    }
}

} // namespace

void ReadProductSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "product", [&](TableReader& r) {
        auto& s = cx.settings;
        auto name = r.Text("name");
        if (!name || Blank(*name))
            r.FailMissing("name", "the project needs a product name: [product] name = \"...\"");
        CheckPlainName(r, "name", *name);
        // The limits carry values from several sections to CheckInstallFolderLimits, which runs at
        // the end of ReadUninstallSection. The place is kept along with the name so that an error
        // found that late can still point here.
        cx.limits.productName = *name;
        cx.limits.productNameAt = r.PlaceOfValue("name");
        cx.limits.version = r.Text("version").value_or("");
        // The name is stored twice: in UTF-16, and in code page 1252, where characters the code
        // page lacks cannot be kept.
        s.ProductName = Utf16String(*name);
        s.ProductNameNarrow = NarrowString(ToCp1252Lossy(*name));
        s.DisplayVersion = ReadCp1252(r, "version");
        s.Publisher = ReadUtf16(r, "publisher");
        s.ProductDescription = ReadUtf16(r, "description");
        s.Bitness =
            r.Choice<std::uint8_t>("bitness", 0, {{"any", 0}, {"64-bit", 1}, {"32-bit", 2}});
        auto key = r.Text("registry_key");
        if (key) {
            // The key is relative to HKLM\Software, so it has no root and must not begin with a
            // backslash. The test for empty text comes first because the next one reads the first
            // character.
            if (key->empty() || (*key)[0] == '\\' || key->find("\\\\") != std::string::npos)
                r.FailValue("registry_key", "\"registry_key\" names a key below HKLM\\Software, "
                                            "such as \"Vendor\\\\Product\"");
            CheckRegistryKeyNames(r, "registry_key", *key);
            s.ProductRegistry = Utf16String(*key);
        }
        s.ProductIcon = cx.ReadIcon(r, "icon");
        s.ExcludedSystems = ReadExcludedSystems(r);
        ReadBranding(cx, r, *name);
    });
}

void ReadInstallSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "install", [&](TableReader& r) {
        auto& s = cx.settings;
        s.DefaultInstallDir = ReadUtf16(r, "folder");
        if (auto folder = r.Text("folder")) {
            // The lower-case copy is for comparing only; the checks and the limits use the folder
            // as written.
            std::string lower = *folder;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // The [master] table is read later, so just the place is noted here.
            // ReadExistingSection reports it if no master product is required.
            if (lower == "<master>") cx.masterFolderAt = r.PlaceOfValue("folder");
            // A folder that begins with one of these roots is a registry path, so its parts must
            // also pass as key names. The other roots are not recognised here.
            if (lower.starts_with("hklm\\") || lower.starts_with("hkcu\\"))
                CheckRegistryKeyNames(r, "folder", *folder);
            CheckPathVariables(r, "folder", *folder);
            cx.limits.folder = *folder;
            cx.limits.folderAt = r.PlaceOfValue("folder");
        }
        if (auto value = r.Text("folder_registry_value")) {
            auto path = RegistryPath(r, "folder_registry_value", *value, false);
            // The search starts after the leading backslash that RegistryPath adds, so a root
            // alone, such as \HKLM, is refused.
            if (path.find('\\', 1) == std::string::npos)
                r.FailValue("folder_registry_value",
                            "\"folder_registry_value\" needs a key and a value name");
            s.InstallDirValue = NarrowString(ToNarrowPath(path));
        }
        FlagKey(s, r, "remove_folder_value", pf2::kRemoveInstallDirValue, true);
        s.InstallMode = r.Choice<std::uint8_t>(
            "mode", 0, {{"command-line", 0}, {"automatic", 1}, {"interactive", 2}});
        FlagKey(s, r, "single_instance", pf::kSingleInstance, true);
        FlagKey(s, r, "errors_in_automatic_mode", pf::kErrorsInAutomaticMode, false);
        FlagKey(s, r, "refuse_network_folder", pf::kRefuseNetworkDestination, false);
        FlagKey(s, r, "ascii_folder_only", pf2::kAsciiDestinationOnly, false);
        FlagKey(s, r, "grant_folder_rights", pf::kGrantFolderRights, false);
        FlagKey(s, r, "grant_shared_folder_rights", pf::kGrantSharedFolderRights, false);
        // Must follow both FlagKey calls, because it tests the flags they leave in the settings
        // and not the keys in the project.
        if (s.Has(pf::kGrantSharedFolderRights) && !s.Has(pf::kGrantFolderRights))
            r.FailValue(
                "grant_shared_folder_rights",
                "\"grant_shared_folder_rights\" takes effect only with grant_folder_rights = true");
        FlagKey(s, r, "add_to_path", pf::kAddToSearchPath, false);
        FlagKey(s, r, "restore_point", pf2::kRestorePoint, false);
        s.Set(pf2::kDetailedExitCodes,
              r.Choice<bool>("exit_codes", false, {{"classic", false}, {"detailed", true}}));
        s.Styles.ExtraSpace = r.Integer("extra_space", 0, 0, INT64_C(1) << 50);
        // kMaxPauseCount has to stay within 65535, or the cast to 16 bits would cut the value.
        s.PauseCount = static_cast<std::uint16_t>(r.Integer("pause", 0, 0, kMaxPauseCount));
        FlagKey(s, r, "replace_in_use_at_restart", pf::kReplaceAnyInUse, true);
        FlagKey(s, r, "verify_files", pf::kVerifyWrittenFiles, false);
        FlagKey(s, r, "clear_attributes_on_retry", pf::kClearAttributesOnRetry, true);
        s.ShortcutMode = r.Bool("all_users", true) ? 1 : 0;
        s.SharedPath = ReadNarrowPath(r, "shared_folder");
        s.SharedPathBase = r.Choice<std::uint8_t>("shared_folder_base", 0,
                                                  {{"common-files", 0},
                                                   {"common-app-data", 1},
                                                   {"common-files-32", 2},
                                                   {"common-files-64", 3}});
        ReadPassword(cx, r);
        // Needs the mode and the password, so it comes after both are read. Mode 1 is "automatic".
        // The combination is only warned about, and the project still loads.
        if (cx.password && s.InstallMode == 1)
            r.Warn("mode", "an installation in automatic mode asks nothing, so it cannot ask for "
                           "the password and stops before installing");
    });
}

void ReadExistingSection(LoadContext& cx, TableReader& root) {
    auto& s = cx.settings;
    WithSection(root, "existing", [&](TableReader& r) {
        // The project asks the question positively while the flag stores the opposite, hence the
        // inverse helper: by default the question is asked.
        InverseFlagKey(s, r, "ask", pf::kNoExistingInstallQuestion, true);
        FlagKey(s, r, "compare_versions", pf::kCompareVersions, true);
        auto below = r.Text("must_uninstall_below");
        // Three cases are kept apart: true, false and not given. A version limit alone switches
        // the requirement on; together with an explicit false it is a contradiction and an error.
        // With neither key the flag is off. The old-version warning below follows the same scheme.
        auto must = r.OptionalBool("must_uninstall");
        if (below && must == false)
            r.FailValue("must_uninstall_below",
                        "\"must_uninstall_below\" needs must_uninstall = true");
        s.Set(pf::kMustUninstall, must.value_or(below.has_value()));
        s.MustUninstallBelow = ReadCp1252(r, "must_uninstall_below");
        auto noDowngrade = ReadCp1252Bytes(r, "no_downgrade_below");
        // The length is taken from the converted bytes, which are what gets stored, not from the
        // UTF-8 text.
        CheckLength(r, "no_downgrade_below", noDowngrade.size(), 255);
        s.NoDowngradeBelow = NarrowString(noDowngrade);
        auto oldBelow = r.Text("old_versions_below");
        auto warn = r.OptionalBool("warn_old_versions");
        if (oldBelow && warn == false)
            r.FailValue("old_versions_below",
                        "\"old_versions_below\" needs warn_old_versions = true");
        s.Set(pf::kAskBeforeOverOldVersion, warn.value_or(oldBelow.has_value()));
        s.OldVersionLimit = ReadCp1252(r, "old_versions_below");
    });
    // The presence of the table supplies the default: writing [master] makes the master product
    // required unless it says required = false, and without the table the flag stays off.
    bool present = root.Has("master");
    WithSection(root, "master", [&](TableReader& r) {
        FlagKey(s, r, "required", pf::kMasterRequired, present);
        s.MasterName = ReadCp1252(r, "name");
        s.MasterTitle = ReadCp1252(r, "title");
        s.MasterMinVersion = ReadCp1252(r, "min_version");
    });
    // Thrown with the place noted in [install], since that is where the folder stands. A [master]
    // table with required = false does not satisfy it either.
    if (cx.masterFolderAt && !s.Has(pf::kMasterRequired))
        throw ProjectError(
            *cx.masterFolderAt,
            "the folder \"<master>\" is the master product's, so it needs a [master] table");
}

void ReadUninstallSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "uninstall", [&](TableReader& r) {
        auto& s = cx.settings;
        FlagKey(s, r, "enabled", pf::kUninstallSupport, true);
        FlagKey(s, r, "small_uninstaller", pf2::kUninstallerWithoutPackage, true);
        auto program = r.Text("program", "uninstall.exe");
        // The uninstaller's folder has its own key, so separators and drive colons are refused
        // here. A missing "program" takes the default, but an empty one is an error.
        if (program.empty() || program.find_first_of("\\/:") != std::string::npos ||
            !WindowsNameProblem(program).empty())
            r.FailValue("program",
                        "\"program\" must be a plain file name, such as \"uninstall.exe\"");
        s.UninstallerFileName = NarrowString(ToNarrowPath(program));
        s.UninstallSubdir = NarrowString(RelativeFolder(r, "folder", "uninstall"));
        cx.limits.uninstaller = program;
        // The limits get the folder before its conversion to a narrow path, so the separators are
        // changed and trimmed again. This has to match RelativeFolder, or the limits would be
        // checked against a different folder from the one stored.
        cx.limits.uninstallSubfolder = r.Text("folder").value_or("uninstall");
        auto& sub = cx.limits.uninstallSubfolder;
        std::replace(sub.begin(), sub.end(), '/', '\\');
        while (!sub.empty() && sub.back() == '\\')
            sub.pop_back();
        auto key = r.Text("key");
        if (key) CheckPlainName(r, "key", *key);
        if (key) CheckRegistryName(r, "key", *key, "key name");
        s.UninstallKey = ReadCp1252(r, "key");
        s.UninstallerIcon = cx.ReadIcon(r, "icon");
        FlagKey(s, r, "start_menu_shortcut", pf::kUninstallShortcutStartMenu, true);
        FlagKey(s, r, "desktop_shortcut", pf::kUninstallShortcutDesktop, false);
        FlagKey(s, r, "folder_shortcut", pf::kUninstallShortcutInUninstallDir, false);
        FlagKey(s, r, "automatic", pf::kUninstallAutomatic, false);
        FlagKey(s, r, "remove_install_folder", pf::kUninstallRemoveInstallDir, false);
        FlagKey(s, r, "ask_before_removing_fonts", pf::kAskRemoveFonts, false);
        FlagKey(s, r, "ask_before_removing_shared_files", pf::kAskDeleteSharedFiles, false);
        FlagKey(s, r, "keep_log", pf::kUninstallKeepLog, false);
        FlagKey(s, r, "restart", pf::kUninstallRestartNeeded, false);
        FlagKey(s, r, "show_completion", pf2::kUninstallCompletionMessage, true);
        s.SupportOffer = ReadUtf16(r, "support_url");
        CheckLength(r, "support_url", static_cast<std::size_t>(s.SupportOffer.Length()), 65535);
        if (auto stamp = r.Stamp("time")) s.UninstallerTime = StampFrom<DateTime>(*stamp);
    });
    // Placed after the section because the uninstaller's name and subfolder are the last limits to
    // be filled in; the product and the installation folder were read earlier.
    CheckInstallFolderLimits(cx);
}

void ReadFinishSection(LoadContext& cx, TableReader& root) {
    auto& s = cx.settings;
    WithSection(root, "finish", [&](TableReader& r) {
        InverseFlagKey(s, r, "show_summary", pf::kNoSummary, true);
        // Each path is noted together with its place. Only "run_program" goes through
        // LaunchedProgram; the other two are noted as written. The string_view makes the
        // comparison one of text, since key is a plain pointer.
        for (auto [key, what] : {std::pair{"open_program", "the program to open"},
                                 std::pair{"run_program", "the program to run"},
                                 std::pair{"open_document", "the document to open"}})
            if (auto path = r.Text(key))
                cx.installedTargets.push_back(
                    {r.PlaceOfValue(key),
                     std::string_view(key) == "run_program" ? LaunchedProgram(*path) : *path,
                     what});
        s.LaunchApp = ReadNarrowPath(r, "open_program");
        FlagKey(s, r, "open_program_checked", pf2::kLaunchAppTicked, true);
        s.LaunchApp2 = ReadNarrowPath(r, "run_program");
        FlagKey(s, r, "run_program_checked", pf2::kLaunchApp2Ticked, false);
        s.LaunchDoc = ReadNarrowPath(r, "open_document");
        FlagKey(s, r, "open_document_checked", pf2::kLaunchDocTicked, false);
        FlagKey(s, r, "offer_log", pf::kOfferViewLog, false);
        FlagKey(s, r, "ask_restart_in_automatic_mode", pf::kAskRestartInAutomaticMode, false);
        FlagKey(s, r, "restart_marker", pf::kWriteRebootMarker, false);
    });
    WithSection(root, "log", [&](TableReader& r) {
        FlagKey(s, r, "always", pf::kAlwaysWriteLog, true);
        FlagKey(s, r, "list_files", pf::kLogInstalledFiles, true);
        FlagKey(s, r, "start_menu_shortcut", pf::kLogShortcut, false);
    });
    WithSection(root, "notify", [&](TableReader& r) {
        s.NotifyInstallURL = ReadCp1252(r, "install");
        s.NotifyUpgradeURL = ReadCp1252(r, "upgrade");
        s.NotifyDowngradeURL = ReadCp1252(r, "downgrade");
        s.NotifyReinstallURL = ReadCp1252(r, "reinstall");
        // NotifyURL is the uninstall address, although its name does not say so; the other four
        // settings carry the event in theirs.
        s.NotifyURL = ReadCp1252(r, "uninstall");
    });
}

void ReadShortcutSections(LoadContext& cx, TableReader& root) {
    auto& s = cx.settings;
    WithSection(root, "start_menu", [&](TableReader& r) {
        // Backslashes inside are allowed, so a nested folder such as Vendor\Product passes.
        // Forward slashes are refused rather than converted, unlike in RelativeFolder. An empty
        // folder passes as well.
        auto folder = r.Text("folder", "");
        // The rule of the Start-menu page, so a default the page would refuse never ships.
        if (folder.find_first_of("/\"<>|*?:;") != std::string::npos || folder.starts_with("\\") ||
            folder.find("\\\\") != std::string::npos)
            r.FailValue("folder", "a Start menu folder must not contain / \" < > | * ? : ; nor "
                                  "begin with \\ or hold \\\\");
        s.ProductStartMenu = Utf16String(folder);
        FlagKey(s, r, "ask", pf::kAskStartMenuFolder, false);
    });
    WithSection(root, "desktop", [&](TableReader& r) {
        auto folder = r.Text("folder", "");
        // This is a single folder name, so both kinds of slash are refused, in contrast to the
        // Start menu folder above.
        CheckPlainName(r, "folder", folder);
        s.DesktopFolderName = Utf16String(folder);
        s.DesktopFolderIcon = cx.ReadIcon(r, "folder_icon");
        FlagKey(s, r, "folder_is_product", pf2::kEmptyDesktopFolderIsProduct, false);
    });
    WithSection(root, "taskbar", [&](TableReader& r) {
        if (auto command = r.Text("pin")) CheckPathVariables(r, "pin", *command);
        s.TaskbarPinCommand = ReadUtf16(r, "pin");
        s.TaskbarPinName = ReadUtf16(r, "name");
    });
}

void ReadPortableSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "portable", [&](TableReader& r) {
        auto& s = cx.settings;
        FlagKey(s, r, "refuse", pf::kRefuseRemovableDestination, false);
        FlagKey(s, r, "no_uninstall", pf::kNoUninstallOnRemovable, false);
        FlagKey(s, r, "no_shortcuts", pf2::kNoShortcutsOnRemovable, false);
        FlagKey(s, r, "no_registry", pf2::kNoRegistryOnRemovable, false);
        FlagKey(s, r, "no_associations", pf2::kNoAssociationsOnRemovable, false);
        FlagKey(s, r, "no_firewall", pf2::kNoFirewallOnRemovable, false);
        // With an empty fallback, a missing key leaves the subfolder empty instead of choosing a
        // name.
        s.SharedSubdir = NarrowString(RelativeFolder(r, "shared_subfolder", ""));
        if (auto command = r.Text("root_shortcut"))
            CheckPathVariables(r, "root_shortcut", *command);
        s.RootShortcutCommand = ReadUtf16(r, "root_shortcut");
        s.RootShortcutName = ReadCp1252(r, "root_shortcut_name");
    });
}

void ReadPackageSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "package", [&](TableReader& r) {
        auto& s = cx.settings;
        auto& options = cx.project.input.options;
        auto output = r.Text("output", "setup.exe");
        if (output.empty()) r.FailValue("output", "\"output\" must name a file");
        // Joining keeps a relative output below the project's folder; an absolute path replaces
        // that folder altogether. The same holds for "engine".
        cx.project.output = cx.project.folder / output;
        // Just the last part is taken, so out/setup.exe gives setup.exe. The other branding fields
        // were filled by ReadProductSection and must not be reset here.
        cx.project.input.branding.originalFilename = cx.project.output.filename().string();
        if (auto engine = r.Text("engine")) cx.project.engine = cx.project.folder / *engine;
        FlagKey(s, r, "compress", pf::kCompressedBlocks, true);
        options.compressionLevel = static_cast<int>(r.Integer("compression_level", 9, 0, 9));
        options.encrypt = r.Bool("encrypt", false);
        // Kept in the context as well as in the options: it chooses the cipher key for the build,
        // and HashPassword later uses it to choose between a random salt and a reproducible one.
        cx.randomKeys = r.Bool("random_keys", false);
        options.randomCipherKey = cx.randomKeys;
        options.placement = r.Choice<DataPlacement>("data_placement", DataPlacement::Automatic,
                                                    {{"automatic", DataPlacement::Automatic},
                                                     {"in-image", DataPlacement::InImage},
                                                     {"beyond-image", DataPlacement::BeyondImage}});
        FlagKey(s, r, "check_stub", pf::kCheckStubChecksum, true);
    });
}

} // namespace vd::builder
