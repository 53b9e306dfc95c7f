#pragma once
// The installation road once the package is read (Windows): the fixed order of
// the phases from the system checks to the completion, each with its
// condition, status text and progress point. Pages of the wizard and the
// operations of later stages plug in through hooks; a missing hook makes its
// step do nothing, except the password page, without which a package that asks
// for a password is not installed.
#include <stdint.h>

#include "core/string.h"

namespace vd {

// What the existing-installation check found (filled by its hooks).
struct ExistingInstallFacts {
    bool folderFound = false;  // an earlier installation's folder exists
    bool intoExisting = false; // this installation goes into it
    bool isUpgrade = false;
    bool isDowngrade = false;
    bool isSameVersion = false;
    String installLocation; // UTF-16
    String oldVersion;      // UTF-16
    String oldStartMenu;    // UTF-16
    String sharedFiles;     // narrow: the shared files it counted
};
ExistingInstallFacts& TheExistingInstall();
// What the product's uninstall entry says of an earlier installation (with
// uninstall support): the detection the sequence runs unless a hook replaces it.
void ReadExistingInstall();

struct SequenceHooks {
    // The existing installation: the master product, the detection, and the
    // policy that returns true when the installation goes into the existing
    // folder (g_options.installDir then holds it).
    void (*checkMasterProduct)() = nullptr;
    void (*detectExistingInstall)() = nullptr;
    bool (*applyExistingInstallPolicy)() = nullptr;

    // Wizard pages. False (0 for the password) means the user cancelled.
    bool (*greetingPage)() = nullptr;
    int (*passwordPage)() = nullptr;
    // `text` as the package holds it, placeholders replaced: UTF-16 after an
    // FF FE or FE FF mark, else narrow.
    bool (*licensePage)(const String& text, bool readme) = nullptr;
    // The folder page shows `folder` (UTF-16) and leaves the user's choice in it.
    bool (*folderPage)(String& folder) = nullptr;
    bool (*startMenuPage)(String& folder) = nullptr;
    void (*openProgressWindow)() = nullptr;
    // The background window to the front again (after programs were closed).
    void (*raiseBackgroundWindow)() = nullptr;
    // Questions with the question icon and translated buttons; without them a
    // plain message box asks.
    bool (*askYesNo)(const String& text, const String& title) = nullptr;
    bool (*askRetryCancel)(const String& text, const String& title) = nullptr;

    // The operations after the file loop, in their order.
    void (*registerComServers)() = nullptr;
    void (*registerTypeLibraries)() = nullptr;
    void (*installDrivers)() = nullptr;
    void (*createShortcuts)() = nullptr;
    void (*writeRegistryEntries)() = nullptr;
    void (*registerFileAssociations)() = nullptr;
    void (*addFirewallExceptions)() = nullptr;
};
void SetSequenceHooks(const SequenceHooks& hooks);
const SequenceHooks& TheSequenceHooks();

// The sequence; never returns.
[[noreturn]] void RunInstallation();
// Every wizard step's cancel: message 98 (unless automatic), then ExitProgram(1).
// Nothing done so far is undone.
[[noreturn]] void CancelInstallation();

// A question through the hooks, or a plain box.
bool AskYesNo(const String& text, const String& title);
// An error box of the sequence (ShowInstallerError's rules for automatic mode).
void ShowSequenceError(const String& text);

// The programs of the package's AutoCloseList that run now are closed, or the
// user is asked to close them (the installation pass); afterwards only the
// entries for the uninstallation stay in the list.
void CloseListedPrograms();

// The folder page's checks in full, for a folder the user gave: the rules, the
// space question, the confirmation, the folder made and proved writable. Each
// refusal is shown; false: the page must ask again. `folder` comes back
// trimmed.
bool AcceptChosenFolder(String& folder, bool existingFolderFound);
// The required space of this installation on the folder's drive (bytes).
int64_t ComputeRequiredSpace(const String& folder);

} // namespace vd
