// The removal list of Uninstall.DAT: registry values and files in list order,
// then the folders, longest first; what stays is recorded again, and the file
// is rewritten to hold only that. Then the Start-menu group and the folders the
// whole installation used.
#include <windows.h>

#include "core/file.h"
#include "core/fileops.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/sysfolders.h"
#include "operations/conditional_deletions.h"
#include "package/languages.h"
#include "uninstall/parent_walks.h"
#include "uninstall/removal_walk.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

void ShowPath(UninstallRun& run, const String& path) {
    if (!run.entry.Has(uf::kNoFileNames)) run.progress.StatusDetail(path);
}

// "HKLM\Software\X\Name" (the leading backslash may be there or not).
void RemoveRegistryValue(const String& narrowPath) {
    String full = Utf16FromNarrowForm(narrowPath.CStr(), narrowPath.Length());
    if (full.GetW(0) != u'\\') full.InsertW(0, u"\\");
    String key, name;
    SplitKeyAndValue(full.WStr(), key, name);
    RegistryKey k;
    if (k.OpenPath(key.WStr(), kRegNoPush | kRegOpenOnly, kRegAccessWrite) != kRegOpenFailed)
        (void)k.DeleteValue(name.WStr());
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// One call for the common file; a read-only one is tried again without the
// attribute. The last error tells a missing file from a failure.
bool DeleteFileFirst(const String& path) {
    if (DeleteFileWithOptions(path, DeleteFlags::kKeepReadOnly)) return true;
    const DWORD error = GetLastError();
    if (IsMissing(error)) return false;
    if (error == ERROR_ACCESS_DENIED && DeleteFileWithOptions(path, 0)) return true;
    SetLastError(error);
    return false;
}

// A folder that a locked file kept in an earlier run is no longer in the list,
// which recorded the file alone again: the folder of a file deleted inside the
// installation folder is tried too (only while empty, as every folder).
void KeepFolderOf(UninstallRun& run, const String& path, String& lastFolder) {
    String folder = ParentPathW(path);
    // The list holds a folder's files one after the other.
    if (folder == lastFolder) return;
    lastFolder = folder;
    const String& installDir = run.entry.installDir;
    if (folder.LengthW() <= installDir.LengthW() || SameFullPath(folder, installDir) ||
        !folder.StartsWithW(installDir.WStr(), true) || folder.GetW(installDir.LengthW()) != u'\\')
        return;
    for (int32_t i = 0; i < run.folders.Count(); i++)
        if (SameFullPath(run.folders[i], folder)) return;
    run.folders.Append(folder);
}

void RemoveFile(UninstallRun& run, const RemovalStep& step, String& lastFolder) {
    const String path = Utf16FromNarrowForm(step.path.CStr(), step.path.Length());
    ShowPath(run, path);
    run.progress.Progress(step.progress);
    if (DeleteFileFirst(path)) {
        run.deletedFiles.Set(RenameComparisonKey(path), true);
        KeepFolderOf(run, path, lastFolder);
        return;
    }
    if (IsMissing(GetLastError())) return; // passed over
    const String prefix = Message(Msg::kCannotDeleteFile);
    run.errors.AppendFormatW(u"%s %s\r\n", prefix.WStr(), path.WStr());
    run.data.RecordRemoval(step.path, kRemoveFile);
}

void RunDeletionRules(UninstallRun& run) {
    CleanPendingRenames(run.deletedFiles, false);
    ConditionalDeletionRun deletions{run.entry.installDir, run.variables, false};
    RunConditionalDeletions(run.data.deletions, deletions);
    if (deletions.restartNeeded) run.restartNeeded = true;
}

// The shell's own folders (the desktops, the Start menus with their Programs and
// Startup folders, the profiles' folders): the walks stop below them, since one
// that holds nothing but its desktop.ini would otherwise go with the product's
// last link.
Vector<String> ShellFolders() {
    Vector<String> out;
    for (int kind = int(SpecialFolder::AppData); kind <= int(SpecialFolder::ProfilesRoot); kind++)
        out.Append(SpecialFolderPath(SpecialFolder(kind)));
    return out;
}

// The walk's folders while each goes, up to the first that stays.
void RemoveWalk(const Vector<String>& walk, const Vector<String>& shellFolders) {
    for (int32_t i = 0; i < walk.Count(); i++) {
        for (int32_t j = 0; j < shellFolders.Count(); j++)
            if (SameFullPath(walk[i], shellFolders[j])) return;
        if (!RemoveFolder(walk[i])) return;
    }
}

String StartMenuGroup(const UninstallRun& run) {
    const String programs = SpecialFolderPath(
        run.entry.shortcutMode == 1 ? SpecialFolder::CommonPrograms : SpecialFolder::Programs);
    return JoinPathW(programs, run.entry.startMenu);
}

} // namespace

void DeleteInstallLog(UninstallRun& run) {
    if (run.entry.Has(uf::kKeepInstallLog)) return;
    DeleteFileWithOptions(JoinPathW(run.entry.uninstallDir, String(u"Install.LOG")),
                          DeleteFlags::kMissingOk);
}

void WalkRemovalList(UninstallRun& run) {
    RemovalPlan plan = PlanRemovalWalk(run.data.removalLines);
    run.data.removals.Clear();
    run.folders = static_cast<Vector<String>&&>(plan.folders);
    run.deletedFiles.EnsureSlots(plan.steps.Count());
    String lastFolder;
    for (int32_t i = 0; i < plan.steps.Count(); i++) {
        const RemovalStep& step = plan.steps[i];
        if (step.kind == RemovalLineKind::RegistryValue)
            RemoveRegistryValue(step.path);
        else
            RemoveFile(run, step, lastFolder);
    }
    SortFoldersLongestFirst(run.folders);
    run.progress.Progress(92);
    RunDeletionRules(run);
    run.progress.Progress(93);
}

void RemoveCollectedFolders(UninstallRun& run) {
    const Vector<String> shellFolders = ShellFolders();
    for (int32_t i = 0; i < run.folders.Count(); i++) {
        ShowPath(run, run.folders[i]);
        RemoveWalk(FolderWalk(run.folders[i], run.entry.installDir), shellFolders);
    }
}

void RewriteUninstallData(UninstallRun& run) {
    WriteUninstallDataTo(UninstallDataPath(run.entry.uninstallDir), run.data);
    run.data.removals.Clear();
}

void RemoveStartMenuGroup(UninstallRun& run) {
    if (!run.entry.startMenu.IsEmpty())
        RemoveWalk(StartMenuWalk(StartMenuGroup(run)), ShellFolders());
    PauseStep(run);
}

void RemoveWholeInstallFolder(UninstallRun& run) {
    if (run.entry.Has(uf::kRemoveWholeFolder))
        RemoveFolderTree(run.entry.installDir, DeleteFlags::kPumpMessages);
}

void RemoveSharedFolder(UninstallRun& run) {
    if (!run.entry.sharedDir.IsEmpty()) RemoveFolder(run.entry.sharedDir);
}

void DeleteUninstallDataFile(UninstallRun& run) {
    DeleteFileWithOptions(UninstallDataPath(run.entry.uninstallDir), DeleteFlags::kMissingOk);
}

} // namespace vd
