/*
 * Maps the engine's names for settings and flag bits to the project-file keys behind them, and
 * formats those keys for display. Two constant tables hold the data, and lookups scan them from
 * the top by exact name. A setting's name goes through KeysOfSetting, which splits the row's key
 * list, and the result goes to KeysText for printing. A flag bit goes through KeyOfFlag to its
 * row, whose sense ProjectValue uses to turn the bit back into the project's value. Nothing here
 * changes after start-up, so calls may come in any order.
 */
#include "project_keys.h"

#include <algorithm>

namespace vd::builder {
namespace {

// Every FIELD, TEXT and LIST row of settings_fields.h and of its record tables;
// a unit test holds the table to the field tables, to the loader and to
// project-file.md.
const SettingKeys kSettingKeys[] = {
    {"ProductFlags", ""}, // each bit has its own key (below)
    {"InstallMode", "install.mode"},
    {"TaskbarText", "background.taskbar_text"},
    {"DisplayTitle", "background.title"},
    {"TitleSize", "background.title_size"},
    {"ProgressAlign", "wizard.progress_horizontal wizard.progress_vertical"},
    {"PauseCount", "install.pause"},
    {"ShortcutMode", "install.all_users"},
    {"UninstallerTime", "uninstall.time"},
    {"Publisher", "product.publisher"},
    {"ProductName", "product.name"},
    {"ProductDescription", "product.description"},
    {"Bitness", "product.bitness"},
    {"SharedPathBase", "install.shared_folder_base"},
    {"SharedPath", "install.shared_folder"},
    {"SharedSubdir", "portable.shared_subfolder"},
    {"ProductStartMenu", "start_menu.folder"},
    {"DisplayVersion", "product.version"},
    {"DefaultInstallDir", "install.folder"},
    {"ProductRegistry", "product.registry_key"},
    {"RegistryLines", "registry"},
    {"BitmapSize", "background.image_size"},
    {"StretchMode", "background.image_mode"},
    {"GreetingLinkURL", "wizard.greeting_link"},
    {"LicenseTexts", "licenses"},
    {"ReadmeTexts", "readmes"},
    {"UninstallSubdir", "uninstall.folder"},
    {"UninstallerFileName", "uninstall.program"},
    {"UninstallKey", "uninstall.key"},
    {"InstallDirValue", "install.folder_registry_value"},
    {"WindowTitle", "wizard.title"},
    {"PictureFrame", "wizard.picture_frame"},
    {"TitleColor", "background.title_color"},
    {"TitleShadow", "background.title_shadow"},
    {"TitlePosition", "background.title_position"},
    {"TitleFont", "background.title_font"},
    {"TopColor", "background.top_color"},
    {"BottomColor", "background.bottom_color"},
    {"BackgroundBitmap", "background.image"},
    {"BitmapTPI", "background.image_transparent_index"},
    {"CopyrightPos", "background.copyright_position"},
    {"CopyrightColor", "background.copyright_color"},
    {"CopyrightSize", "background.copyright_size"},
    {"CopyrightText", "background.copyright"},
    {"CopyrightFont", "background.copyright_font"},
    {"MasterName", "master.name"},
    {"MasterTitle", "master.title"},
    {"MasterMinVersion", "master.min_version"},
    {"DesktopFolderName", "desktop.folder"},
    {"DesktopFolderIcon", "desktop.folder_icon"},
    {"PreInstallBatch", "batch.pre_install"},
    {"PostInstallBatch", "batch.post_install"},
    {"ExitBatch", "batch.exit"},
    {"UninstallBatch1", "batch.uninstall_before"},
    {"UninstallBatch2", "batch.uninstall_after"},
    {"UpgradeBatch", "batch.upgrade"},
    {"ReinstallBatch", "batch.reinstall"},
    {"HeaderCheck", ""}, // written by the build from the header, not by a key
    {"ExcludedSystems", "product.excluded_systems"},
    {"DataBeyondImage", "package.data_placement"},
    {"LaunchApp", "finish.open_program"},
    {"LaunchApp2", "finish.run_program"},
    {"LaunchDoc", "finish.open_document"},
    {"NotifyInstallURL", "notify.install"},
    {"NotifyUpgradeURL", "notify.upgrade"},
    {"NotifyDowngradeURL", "notify.downgrade"},
    {"NotifyReinstallURL", "notify.reinstall"},
    {"NotifyURL", "notify.uninstall"},
    {"OldVersionLimit", "existing.old_versions_below"},
    {"NoDowngradeBelow", "existing.no_downgrade_below"},
    {"InstallPassword", "install.password install.password_env"},
    {"MustUninstallBelow", "existing.must_uninstall_below"},
    {"FirewallRules", "firewall"},
    {"Styles", ""}, // its fields have keys of their own
    {"UninstallerIcon", "uninstall.icon"},
    {"DeletionList", "deletions"},
    {"FileAssociations", "associations"},
    {"Shortcuts", "shortcuts"},
    {"RootShortcutCommand", "portable.root_shortcut"},
    {"RootShortcutName", "portable.root_shortcut_name"},
    {"TaskbarPinCommand", "taskbar.pin"},
    {"TaskbarPinName", "taskbar.name"},
    {"UninstallValues", "uninstall_values"},
    {"SupportOffer", "uninstall.support_url"},
    {"ProductIcon", "product.icon"},
    {"AutoCloseList", "close_programs"},
    {"Messages", "languages.use languages.files messages.CODE.N"},

    {"DialogStyles.ExtraSpace", "install.extra_space"},
    {"DialogStyles.greeting", "wizard.greeting_layout wizard.layout"},
    {"DialogStyles.language", "wizard.language_layout wizard.layout"},
    {"DialogStyles.license", "wizard.license_layout wizard.layout"},
    {"DialogStyles.readme", "wizard.readme_layout wizard.layout"},
    {"DialogStyles.installDir", "wizard.folder_layout wizard.layout"},
    {"DialogStyles.startMenu", "wizard.start_menu_layout wizard.layout"},
    {"DialogStyles.progress", "wizard.progress_layout wizard.layout"},
    {"DialogStyles.summary", "wizard.summary_layout wizard.layout"},

    {"DeletionList.pattern", "deletions.path"},
    {"DeletionList.condition", "deletions.condition"},
    {"DeletionList.conditionValue", "deletions.value"},
    {"DeletionList.flags", "deletions.when deletions.at_restart"},

    {"FileAssociations.mode", "associations.mode"},
    {"FileAssociations.extension", "associations.extension"},
    {"FileAssociations.fileType", "associations.file_type"},
    {"FileAssociations.description", "associations.description"},
    {"FileAssociations.verb", "associations.verb"},
    {"FileAssociations.verbLabel", "associations.verb_label"},
    {"FileAssociations.command", "associations.command"},
    {"FileAssociations.language", "associations.language"},
    {"FileAssociations.icon", "associations.icon"},

    {"Shortcuts.target", "shortcuts.target"},
    {"Shortcuts.caption", "shortcuts.name"},
    {"Shortcuts.icon", "shortcuts.icon"},
    {"Shortcuts.arguments", "shortcuts.arguments"},
    {"Shortcuts.workingFolder", "shortcuts.working_folder"},
    {"Shortcuts.desktop", "shortcuts.desktop"},
    {"Shortcuts.startMenu", "shortcuts.start_menu"},
    {"Shortcuts.startup", "shortcuts.startup"},
    {"Shortcuts.folder", "shortcuts.folder"},
    {"Shortcuts.showMode", "shortcuts.show"},
    {"Shortcuts.keep", "shortcuts.keep"},

    {"UninstallValues.name", "uninstall_values.name"},
    {"UninstallValues.kind", "uninstall_values.type"},
    {"UninstallValues.value", "uninstall_values.value"},

    {"AutoCloseList.windowClass", "close_programs.window_class"},
    {"AutoCloseList.windowTitle", "close_programs.window_title"},
    {"AutoCloseList.displayName", "close_programs.name"},
    {"AutoCloseList.action", "close_programs.action"},
    {"AutoCloseList.when", "close_programs.install close_programs.uninstall"},
};

constexpr FlagSense S = FlagSense::Same, I = FlagSense::Inverse, G = FlagSense::Given;

// Every named bit of both flag words.
const FlagKey kFlagKeys[] = {
    {"must_uninstall", "existing.must_uninstall", S},
    {"uninstall_shortcut_start_menu", "uninstall.start_menu_shortcut", S},
    {"uninstall_support", "uninstall.enabled", S},
    {"ask_remove_fonts", "uninstall.ask_before_removing_fonts", S},
    {"compressed_blocks", "package.compress", S},
    {"always_write_log", "log.always", S},
    {"ask_install_dir", "wizard.ask_folder", S},
    {"single_instance", "install.single_instance", S},
    {"uninstall_automatic", "uninstall.automatic", S},
    {"uninstall_remove_install_dir", "uninstall.remove_install_folder", S},
    {"replace_any_in_use", "install.replace_in_use_at_restart", S},
    {"add_to_search_path", "install.add_to_path", S},
    {"restart_needed", "", S},
    {"background_bitmap", "background.image", G},
    {"master_required", "master.required", S},
    {"ask_delete_shared_files", "uninstall.ask_before_removing_shared_files", S},
    {"verify_written_files", "install.verify_files", S},
    {"clear_attributes_on_retry", "install.clear_attributes_on_retry", S},
    {"log_installed_files", "log.list_files", S},
    {"no_cancel", "wizard.allow_cancel", I},
    {"no_summary", "finish.show_summary", I},
    {"quiet_pre_install_batch", "batch.pre_install.quiet", S},
    {"quiet_post_install_batch", "batch.post_install.quiet", S},
    {"quiet_exit_batch", "batch.exit.quiet", S},
    {"quiet_uninstall_batch1", "batch.uninstall_before.quiet", S},
    {"quiet_uninstall_batch2", "batch.uninstall_after.quiet", S},
    {"no_existing_install_question", "existing.ask", I},
    {"no_background_window", "background.enabled", I},
    {"confirm_install_dir", "wizard.confirm_folder", S},
    {"check_stub_checksum", "package.check_stub", S},
    {"uninstall_shortcut_desktop", "uninstall.desktop_shortcut", S},
    {"ask_start_menu_folder", "start_menu.ask", S},
    {"errors_in_automatic_mode", "install.errors_in_automatic_mode", S},
    {"compare_versions", "existing.compare_versions", S},
    {"refuse_network_destination", "install.refuse_network_folder", S},
    {"uninstall_shortcut_in_uninstall_dir", "uninstall.folder_shortcut", S},
    {"full_screen_background", "background.full_screen", S},
    {"ask_restart_in_automatic_mode", "finish.ask_restart_in_automatic_mode", S},
    {"keep_title_on_language_change", "background.keep_title_on_language_change", S},
    {"no_greeting", "wizard.greeting", I},
    {"ask_before_over_old_version", "existing.warn_old_versions", S},
    {"uninstall_restart_needed", "uninstall.restart", S},
    {"keep_readme_files", "wizard.keep_readme_files", S},
    {"keep_license_files", "wizard.keep_license_files", S},
    {"progress_without_paths", "wizard.show_file_names", I},
    {"grant_folder_rights", "install.grant_folder_rights", S},
    {"show_progress", "wizard.show_progress", S},
    {"dialog_program_icon", "wizard.program_icon", S},
    {"write_reboot_marker", "finish.restart_marker", S},
    {"uninstall_keep_log", "uninstall.keep_log", S},
    {"refuse_removable_destination", "portable.refuse", S},
    {"no_uninstall_on_removable", "portable.no_uninstall", S},
    {"offer_view_log", "finish.offer_log", S},
    {"log_shortcut", "log.start_menu_shortcut", S},
    {"quiet_upgrade_batch", "batch.upgrade.quiet", S},
    {"quiet_reinstall_batch", "batch.reinstall.quiet", S},
    {"grant_shared_folder_rights", "install.grant_shared_folder_rights", S},

    {"reinstall_batch_same_version_only", "batch.reinstall.same_version_only", S},
    {"restore_point", "install.restore_point", S},
    {"launch_app2_ticked", "finish.run_program_checked", S},
    {"launch_app_ticked", "finish.open_program_checked", S},
    {"launch_doc_ticked", "finish.open_document_checked", S},
    {"uninstaller_without_package", "uninstall.small_uninstaller", S},
    {"named_pre_install_batch", "batch.pre_install.log", S},
    {"named_post_install_batch", "batch.post_install.log", S},
    {"named_upgrade_batch", "batch.upgrade.log", S},
    {"named_reinstall_batch", "batch.reinstall.log", S},
    {"button_icons", "wizard.button_icons", S},
    {"no_shortcuts_on_removable", "portable.no_shortcuts", S},
    {"cipher", "package.encrypt", S},
    {"remove_install_dir_value", "install.remove_folder_value", S},
    {"empty_desktop_folder_is_product", "desktop.folder_is_product", S},
    {"no_registry_on_removable", "portable.no_registry", S},
    {"ascii_destination_only", "install.ascii_folder_only", S},
    {"no_associations_on_removable", "portable.no_associations", S},
    {"uninstall_completion_message", "uninstall.show_completion", S},
    {"no_firewall_on_removable", "portable.no_firewall", S},
    // Set by exit_codes = "detailed", clear by "classic".
    {"detailed_exit_codes", "install.exit_codes", G, "detailed"},
};

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it, and
// the string views in its rows, without copying. Rows with empty keys are included, so a caller
// that walks the table has to handle a setting without a key.
std::span<const SettingKeys> SettingKeyTable() {
    return kSettingKeys;
}

// Like SettingKeyTable, a view of constant data that needs no copy or release. The row of
// restart_needed has an empty key, and KeyText would turn that into "[[]]", so test for an empty
// key before printing one.
std::span<const FlagKey> FlagKeyTable() {
    return kFlagKeys;
}

// Splits the matching row's key list at its spaces and returns the parts in table order. That
// order is what KeysText later prints, so "wizard.greeting_layout wizard.layout" shows the page's
// own key before the general one.
std::vector<std::string> KeysOfSetting(std::string_view field) {
    std::vector<std::string> keys;
    for (const SettingKeys& row : kSettingKeys) {
        // The whole name must match, case included. "Shortcuts" therefore finds only the row of
        // the list itself and not "Shortcuts.target" or the other entry fields, which are asked
        // for by their full dotted names.
        if (row.field != field) continue;
        std::string_view rest = row.keys;
        // An empty key list never enters this loop, so a field such as HeaderCheck adds nothing.
        while (!rest.empty()) {
            // find gives npos when no space is left, and min turns that into the length of the
            // rest, so the last key needs no case of its own. For "install.password
            // install.password_env" the first pass finds the space at 16; the second finds none
            // and takes all 20 remaining characters.
            std::size_t end = std::min(rest.find(' '), rest.size());
            // Copied into a string of its own, so the caller's list does not refer to the table.
            // Keys in a row must be parted by exactly one space: a second space would make end 0
            // here and add an empty key.
            keys.emplace_back(rest.substr(0, end));
            // Steps over the key and the space after it. After the last key there is no such
            // space, and end + 1 would be one more than the rest holds, which remove_prefix does
            // not allow; min limits the step so that the rest becomes empty and the loop ends.
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    // An unknown field and a known one without keys both arrive here with an empty list. A caller
    // that must tell them apart has to look in SettingKeyTable.
    return keys;
}

// Finds a bit's row by its exact name. The pointer leads into the constant table: it stays valid
// for the whole run, and the caller must not free it.
const FlagKey* KeyOfFlag(std::string_view bit) {
    // The row has to be taken by reference, because its address is returned; with a copy the
    // pointer would dangle as soon as the function ended.
    for (const FlagKey& row : kFlagKeys)
        if (row.bit == bit) return &row;
    // Null means only that no row has this name. A bit the installer sets for itself, such as
    // restart_needed, still yields a row, one with an empty key.
    return nullptr;
}

// Works from the row's sense alone and never looks at the key or the choice. With no_greeting set
// the result is false, since the project had greeting = false; with the bit clear it is true.
bool ProjectValue(const FlagKey& key, bool bitSet) {
    // Given falls in with Same, but its result means something else: true says that
    // background.image was given, not what it was. For detailed_exit_codes true stands for the
    // row's choice, "detailed", so a caller that shows the value has to take the text from there.
    return key.sense == FlagSense::Inverse ? !bitSet : bitSet;
}

std::string KeyText(std::string_view key) {
    // The last dot parts section from key, because a section's name may hold dots itself. In
    // "batch.pre_install.quiet" that is the dot at 17, which leaves "batch.pre_install" whole; the
    // first dot, at 5, would give the section "batch".
    std::size_t dot = key.rfind('.');
    // This case must come before the substr calls below: npos + 1 wraps to 0, so a key without a
    // dot would otherwise be printed twice, once as section and once as key.
    if (dot == std::string_view::npos) return "[[" + std::string(key) + "]]";
    return "[" + std::string(key.substr(0, dot)) + "] " + std::string(key.substr(dot + 1));
}

std::string KeysText(const std::vector<std::string>& keys) {
    std::string text;
    // The text is empty only before the first key, since KeyText returns at least its brackets, so
    // the emptiness test is enough to place the commas. The two keys of ProgressAlign become
    // "[wizard] progress_horizontal, [wizard] progress_vertical".
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ", ") + KeyText(key);
    // No keys give an empty text, without brackets or a placeholder.
    return text;
}

} // namespace vd::builder
