// The uninstallation in its order: the checks, the questions, then every kind
// of record undone, the rewrite of what is left, and the entry removed only
// when nothing failed.
#include <windows.h>

#include "app/exit.h"
#include "core/fsredirect.h"
#include "core/fatal.h"
#include "core/shell.h"
#include "package/languages.h"
#include "ui/message_box.h"
#include "uninstall/uninstall_steps.h"
#include "uninstall/uninstaller.h"

namespace vd {

namespace {

// Status lines of the progress display, in their order of use.
constexpr int kStatusAssociations = 70;
constexpr int kStatusFonts = 67;
constexpr int kStatusFiles = 68;
constexpr int kStatusMsi = 108;
constexpr int kStatusRegistry = 69;

constexpr uint8_t kPassClose = 2;
constexpr uint8_t kPassAsk = 4;

// Runs after ReadEntryValues, since it copies what that read; a later change to the entry does not
// reach the variables.
void FillVariables(UninstallRun& run) {
    const UninstallEntry& e = run.entry;
    VariableState& v = run.variables;
    v.installDir = e.installDir;
    v.productName = e.productName;
    v.version = e.version;
    v.sharedDir = e.sharedDir;
    v.startMenuGroup = e.startMenu;
    v.uninstallSubdir = e.uninstallSubdir;
    v.allUsersShortcuts = e.shortcutMode == 1;
    v.is64BitInstall = e.Is64Bit();
}

// Steps 1 to 7: nothing has changed when one of them ends the run.
bool Prepare(UninstallRun& run) {
    if (!OpenUninstallEntry(run)) return false;
    ReadEntryValues(run);
    // From here every end answers in the form the product asked for.
    SetDetailedExitCodes(run.entry.Has2(uf::kDetailedExitCodes));
    SetBoxButtonIcons(run.entry.Has2(uf::kButtonIcons));
    OpenUninstallBackground(run);
    FillVariables(run);
    if (!LoadUninstallRecords(run)) return false;
    CloseListedPrograms(run, kPassClose);
    ConfirmUninstall(run);
    if (TakeSupportOffer(run)) {
        // Tells this early end from the others that return false: UninstallOutcome then answers
        // Cancelled instead of Failed.
        run.supportTaken = true;
        return false;
    }
    // The first pass ran before the confirmation; this one waits until the questions are behind.
    CloseListedPrograms(run, kPassAsk);
    return true;
}

// The view stays null in automatic mode, without the product's flag, or when the dialog does not
// open. The removal steps report progress regardless, and CloseProgress tests the view.
void OpenProgress(UninstallRun& run) {
    if (run.automatic || !run.entry.Has(uf::kProgressDialog)) return;
    run.progress.SetView(run.windows.OpenProgress(
        Message(Msg::kUninstallProduct), run.data.windowTitle, Message(Msg::kUninstallProduct),
        Message(Msg::kPleaseWaitRemoving)));
}

void CloseProgress(UninstallRun& run) {
    if (!run.progress.View()) return;
    PauseStep(run);
    // The view is detached before the dialog closes, so no later report can reach a closed window.
    run.progress.SetView(nullptr);
    run.windows.CloseProgress();
}

void UndoSystemRecords(UninstallRun& run) {
    RunUninstallBatch(run, u"UninstallBatch1", run.entry.Has(uf::kQuietBatch1));
    run.progress.Status(kStatusAssociations);
    run.progress.Progress(1);
    RemoveAssociations(run);
    PauseStep(run);
    run.progress.Status(kStatusFonts);
    run.progress.Progress(3);
    RemoveFonts(run);
    PauseStep(run);
    run.progress.Status(kStatusFiles);
    run.progress.Progress(5);
    DeleteInstallLog(run);
    // Deletes the SharedFiles value once the counts are lowered, so that a later run after a
    // failure does not lower them a second time.
    ReleaseSharedFiles(run);
    UnpinTaskbarItems(run);
    PauseStep(run);
    if (!run.data.msiLines.IsEmpty()) {
        run.progress.Status(kStatusMsi);
        RemoveMsiPackages(run);
        PauseStep(run);
    }
}

// The order matters: the walk empties the removal list, records again the files it could not
// delete and collects the folders. Folders follow because they go only when empty, and the rewrite
// then saves just what is left for a later run.
void RemoveFilesAndFolders(UninstallRun& run) {
    run.progress.Progress(10);
    WalkRemovalList(run);
    RemoveCollectedFolders(run);
    RewriteUninstallData(run);
    RemoveStartMenuGroup(run);
}

void RemoveKeysAndRest(UninstallRun& run) {
    // Continues from the 93 that WalkRemovalList reported last.
    run.progress.Status(kStatusRegistry);
    run.progress.Progress(95);
    RemoveRegistryLines(run);
    RemoveProductRegistry(run);
    RemoveRegistry2Lines(run);
    run.progress.Progress(96);
    RemoveFirewallExceptions(run);
    run.progress.Progress(97);
    RemoveInfFiles(run);
    RemoveWholeInstallFolder(run);
    run.progress.Progress(98);
    RemoveSharedFolder(run);
}

// Only a complete removal takes the records that let a later run try again.
void FinishRecords(UninstallRun& run) {
    // One locked file is enough to stop here: RemoveFile added it to the errors, so the rewritten
    // data file and the entry both stay.
    if (!run.errors.IsEmpty()) return;
    DeleteUninstallDataFile(run);
    if (run.entry.Has(uf::kSearchPathAdded)) RemoveFromSearchPath(run);
    RunUninstallBatch(run, u"UninstallBatch2", run.entry.Has(uf::kQuietBatch2));
    DeleteUninstallEntry(run);
}

void Remove(UninstallRun& run) {
    UndoSystemRecords(run);
    RemoveFilesAndFolders(run);
    RemoveKeysAndRest(run);
    FinishRecords(run);
    // Closed only now because the steps above still work on the entry.
    run.entryKey.CloseAll();
    NotifyDesktopChanged(run.entry.shortcutMode == 1);
    run.progress.Progress(100);
}

} // namespace

// True only when the removal ran and collected no errors; RunUninstallRoad sends the notification
// and writes the self-removal batch on that result alone.
bool RunUninstaller(UninstallRun& run) {
    if (!Prepare(run)) return false;
    OpenProgress(run);
    void* redirection = nullptr;
    // For a 64-bit product, Windows would otherwise redirect a 32-bit process from System32 to
    // SysWOW64, and the removal would look in the wrong folder. Failure is fatal here, before
    // Remove has started.
    if (run.entry.Is64Bit() && !DisableFsRedirection(&redirection))
        FatalError("Wow64DisableWow64FsRedirection() failed");
    Remove(run);
    // Restored before the report, so that its message boxes and the program it may start run with
    // the normal file system view.
    if (run.entry.Is64Bit()) RevertFsRedirection(redirection);
    // Comes before ReportOutcome because closing also clears the prompt's owner; the final boxes
    // must not belong to a closed dialog.
    CloseProgress(run);
    ReportOutcome(run);
    return run.errors.IsEmpty();
}

} // namespace vd
