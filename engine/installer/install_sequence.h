#pragma once
// The installation road once the package is read (Windows): the fixed order of
// the phases from the system checks to the completion, each with its
// condition, status text and progress point. Pages of the wizard and the
// operations of later stages plug in through the run's SequenceHooks.
#include <stdint.h>

#include "core/string.h"

namespace vd {

struct InstallRun;
struct InstallSettings;

// What the existing-installation check found (filled by its hook).
struct ExistingInstallFacts {
    bool folderFound = false;  // an earlier installation's folder exists
    bool intoExisting = false; // this installation goes into it
    bool isUpgrade = false;
    bool isDowngrade = false;
    bool isSameVersion = false;
    String installLocation;    // UTF-16
    String oldVersion;         // UTF-16
    String oldStartMenu;       // UTF-16
    String sharedFiles;        // narrow: the shared files it counted
    bool onSearchPath = false; // it put its folder on the search path
    String noDowngradeBelow;   // UTF-16: the barrier it stored for later versions
    String uninstallCommand;   // UTF-16: its quiet uninstall command, else the plain one
};
// What the product's uninstall entry says of an earlier installation (with
// uninstall support), into run.existing: the detection of the silent hooks.
void ReadExistingInstall(InstallRun& run);

// The sequence; never returns.
[[noreturn]] void RunInstallation(InstallRun& run);
// Every wizard step's cancel: what this run has made of the files and folders is
// taken away again, as for a damaged package (once the files are all in place,
// nothing more is), then message 98 (unless automatic) and the Cancelled end.
[[noreturn]] void CancelInstallation(InstallRun& run);

// An error box of the sequence through the run's prompt, unless automatic mode
// keeps it quiet.
void ShowSequenceError(const InstallRun& run, const String& text);

// The programs of the package's AutoCloseList that run now are closed, or the
// user is asked to close them (the installation pass); afterwards only the
// entries for the uninstallation stay in the list.
void CloseListedPrograms(InstallRun& run);

// The folder page's checks in full, for a folder the user gave: the rules, the
// space question, the confirmation, the folder made and proved writable. Each
// refusal is shown; questions go to the run's prompt; false: the page must ask
// again. `folder` comes back trimmed.
bool AcceptChosenFolder(InstallRun& run, String& folder, bool existingFolderFound);
// A folder chosen without the folder page (/d: or the package's default): made
// when missing and proved writable, each failure shown as the page would show
// it (messages 25 and 73). False: nothing may be installed there.
bool GivenFolderReady(InstallRun& run, const String& folder);
// The required space of this installation on the folder's drive (bytes).
int64_t ComputeRequiredSpace(const InstallSettings& settings, const String& folder);

} // namespace vd
