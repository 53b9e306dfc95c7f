/*
 * Holds the name tables for the bits of the two product flag words and the lookup of a message
 * text by number and language. The tables are plain data in ascending bit order, each with a count
 * beside it. The lookup treats the flat text list as rows of messages with one column per
 * language.
 */
#include "package/settings.h"

namespace vd {

// The names must stay in step with the constants in namespace pf. Some bits have no entry, such as
// 3, 13 and 30, so an index is not a bit number: index 3 holds bit 4. Read the bit from the entry.
const FlagBitName kProductFlagNames[] = {
    {0, "must_uninstall"},
    {1, "uninstall_shortcut_start_menu"},
    {2, "uninstall_support"},
    {4, "ask_remove_fonts"},
    {5, "compressed_blocks"},
    {6, "always_write_log"},
    {7, "ask_install_dir"},
    {8, "single_instance"},
    {9, "uninstall_automatic"},
    {10, "uninstall_remove_install_dir"},
    {11, "replace_any_in_use"},
    {12, "add_to_search_path"},
    {14, "restart_needed"},
    {15, "background_bitmap"},
    {16, "master_required"},
    {17, "ask_delete_shared_files"},
    {18, "verify_written_files"},
    {19, "clear_attributes_on_retry"},
    {20, "log_installed_files"},
    {21, "no_cancel"},
    {22, "no_summary"},
    {23, "quiet_pre_install_batch"},
    {24, "quiet_post_install_batch"},
    {25, "quiet_exit_batch"},
    {26, "quiet_uninstall_batch1"},
    {27, "quiet_uninstall_batch2"},
    {28, "no_existing_install_question"},
    {29, "no_background_window"},
    {31, "confirm_install_dir"},
    {32, "check_stub_checksum"},
    {33, "uninstall_shortcut_desktop"},
    {34, "ask_start_menu_folder"},
    {35, "errors_in_automatic_mode"},
    {36, "compare_versions"},
    {37, "refuse_network_destination"},
    {38, "uninstall_shortcut_in_uninstall_dir"},
    {40, "full_screen_background"},
    {41, "ask_restart_in_automatic_mode"},
    {42, "keep_title_on_language_change"},
    {43, "no_greeting"},
    {44, "ask_before_over_old_version"},
    {45, "uninstall_restart_needed"},
    {46, "keep_readme_files"},
    {47, "keep_license_files"},
    {49, "progress_without_paths"},
    {50, "grant_folder_rights"},
    {51, "show_progress"},
    {52, "dialog_program_icon"},
    {53, "write_reboot_marker"},
    {54, "uninstall_keep_log"},
    {55, "refuse_removable_destination"},
    {56, "no_uninstall_on_removable"},
    {57, "offer_view_log"},
    {59, "log_shortcut"},
    {60, "quiet_upgrade_batch"},
    {61, "quiet_reinstall_batch"},
    {62, "grant_shared_folder_rights"},
};
// Computed here because the header declares the array without a size, so other files cannot use
// sizeof on it.
const int kProductFlagNameCount = int(sizeof kProductFlagNames / sizeof kProductFlagNames[0]);

// Same layout for the constants in namespace pf2; a new bit there needs its entry here.
const FlagBitName kProductFlags2Names[] = {
    {0, "reinstall_batch_same_version_only"},
    {1, "restore_point"},
    {2, "launch_app2_ticked"},
    {3, "launch_app_ticked"},
    {4, "launch_doc_ticked"},
    {5, "uninstaller_without_package"},
    {6, "named_pre_install_batch"},
    {7, "named_post_install_batch"},
    {8, "named_upgrade_batch"},
    {9, "named_reinstall_batch"},
    {10, "button_icons"},
    {11, "no_shortcuts_on_removable"},
    {12, "cipher"},
    {13, "remove_install_dir_value"},
    {14, "empty_desktop_folder_is_product"},
    {15, "no_registry_on_removable"},
    {16, "ascii_destination_only"},
    {17, "no_associations_on_removable"},
    {18, "uninstall_completion_message"},
    {19, "no_firewall_on_removable"},
    {20, "detailed_exit_codes"},
};
const int kProductFlags2NameCount = int(sizeof kProductFlags2Names / sizeof kProductFlags2Names[0]);

const String* MessageTable::Text(int32_t n, int32_t language) const {
    const int32_t columns = languages.Count();
    // Both parts are checked separately: with 3 languages, message 0 and language 4 would
    // otherwise reach index 4, which is message 1 in language 1.
    if (n < 0 || n >= messageCount || language < 0 || language >= columns) return nullptr;
    // With 3 languages, message 2 in language 1 is at 2 * 3 + 1 = 7. At the largest permitted
    // table the index is 1,999,999, well within int32_t.
    return texts.TryGet(n * columns + language);
}

} // namespace vd
