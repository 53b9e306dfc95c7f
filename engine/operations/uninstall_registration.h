#pragma once
// Making an installed product removable (Windows): the files kept for the user
// and the uninstaller, the uninstaller program, the product's uninstall entry,
// the restart marker and Uninstall.DAT. Nothing here stops the installation:
// every failure goes to InstallErrors or the installation log.
#include <stdint.h>

#include "core/string.h"

namespace vd {

struct InstallState;

// What the install sequence knows by the time it registers the product. The
// sequence fills the run's one as its steps learn each part. UTF-16 unless
// marked.
struct InstallOutcome {
    String uninstallDir;    // the uninstall data folder
    String sharedDir;       // the shared folder in effect; empty: none
    String startMenuFolder; // the Start-menu folder name in effect
    String fonts;           // narrow: the font list of the file loop
    String sharedFiles;     // narrow: the shared-files value of the file loop
    // The folder an earlier installation of the product put on the search path
    // (its entry's flag said so); empty: none.
    String searchPathFolder;
    int64_t sizeEstimate = 0; // bytes: the required space of the sequence
    // Of the existing-installation check: an earlier installation's folder was
    // found, and whether this installation upgrades or downgrades it.
    bool existingFolderFound = false;
    bool isUpgrade = false;
    bool isDowngrade = false;
    // This installation went into the earlier one's folder: what its Uninstall.DAT
    // records for removal is carried into the new one.
    bool intoExisting = false;
    // The background window's title text; empty: the package's DisplayTitle,
    // or message 0 when that is blank.
    String backgroundTitle;
};
// Fills every empty folder and list of state.outcome from the file loop's
// folders and lists and the variables, and the title from the settings. The
// stages below read state.outcome after it.
void ResolveOutcome(InstallState& state);

// The whole stage, once, after the firewall step: ResolveOutcome and
// WriteClosingFiles, then with uninstall support PlaceUninstaller and
// WriteUninstallEntry.
void RegisterUninstall(InstallState& state);

// Always: the background bitmap, the read-me and licence files, the search path
// (through the file follow-ups).
void WriteClosingFiles(InstallState& state);
// The uninstaller in the uninstall data folder, and its icon.
void PlaceUninstaller(InstallState& state);
// The uninstall entry and its values, the package's extra values, the
// installation-folder value and the verification read-back.
void WriteUninstallEntry(InstallState& state);

// With pf::kWriteRebootMarker: the empty "reboot.dat" in the installation folder,
// deleted at the next restart.
void WriteRestartMarker(const InstallState& state);
// With uninstall support: Uninstall.DAT into the uninstall data folder; a
// failure is reported to InstallErrors.
void WriteUninstallDataFile(InstallState& state);

// The uninstaller's full path (uninstall data folder + UninstallerFileName).
String UninstallerPath(const InstallState& state);

} // namespace vd
