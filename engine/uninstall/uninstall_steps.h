#pragma once
// The steps of the uninstall road, each in the file named for what it holds
// (Windows). They take the run, collect what fails in run.errors and never stop
// the sequence once the removal has begun.
#include "uninstall/uninstall_run.h"

namespace vd {

// Each major step ends with its status readable this long (not in automatic mode).
constexpr uint32_t kStepPauseMs = 700;
inline void PauseStep(UninstallRun& run) {
    run.progress.WaitForStatus(kStepPauseMs);
}

// uninstall_entry_win.cpp. Each shows its error (unless quiet) and returns
// false when the uninstallation cannot go on; nothing has changed then.
bool OpenUninstallEntry(UninstallRun& run);
void ReadEntryValues(UninstallRun& run);
bool LoadUninstallRecords(UninstallRun& run);

// uninstall_background_win.cpp: the background window with the look the entry
// kept (not in automatic mode, nor when the product asks for none).
void OpenUninstallBackground(UninstallRun& run);

// uninstall_close_win.cpp: programs to close, the pass's phase mask (2 or 4).
void CloseListedPrograms(UninstallRun& run, uint8_t pass);

// uninstall_questions_win.cpp: the confirmation (No ends the process with
// exit code 1) and the support offer (true: the user took it).
void ConfirmUninstall(UninstallRun& run);
bool TakeSupportOffer(UninstallRun& run);
// The failure report, the completion message, the restart and the /r: program.
void ReportOutcome(UninstallRun& run);

// uninstall_system_win.cpp.
void RunUninstallBatch(UninstallRun& run, const char16_t* valueName, bool quiet);
void RemoveAssociations(UninstallRun& run);
void RemoveFonts(UninstallRun& run);
void UnpinTaskbarItems(UninstallRun& run);
void RemoveMsiPackages(UninstallRun& run);
void RemoveFirewallExceptions(UninstallRun& run);
void RemoveInfFiles(UninstallRun& run);
void RemoveFromSearchPath(UninstallRun& run);

// uninstall_shared_win.cpp.
void ReleaseSharedFiles(UninstallRun& run);

// uninstall_removals_win.cpp.
void DeleteInstallLog(UninstallRun& run);
void WalkRemovalList(UninstallRun& run);
void RemoveCollectedFolders(UninstallRun& run);
void RewriteUninstallData(UninstallRun& run);
void RemoveStartMenuGroup(UninstallRun& run);
void RemoveWholeInstallFolder(UninstallRun& run);
void RemoveSharedFolder(UninstallRun& run);
void DeleteUninstallDataFile(UninstallRun& run);

// uninstall_registry_win.cpp.
void RemoveRegistryLines(UninstallRun& run);
void RemoveProductRegistry(UninstallRun& run);
void RemoveRegistry2Lines(UninstallRun& run);
void DeleteEntryValue(UninstallRun& run, const char16_t* name);
void DeleteUninstallEntry(UninstallRun& run);

} // namespace vd
