// The uninstall registration stage: closing files, the uninstaller and the
// uninstall entry, the restart marker and Uninstall.DAT.
#include "operations/uninstall_registration.h"

#include <windows.h>

#include "core/file.h"
#include "core/fileops.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/syserror.h"
#include "core/sysfolders.h"
#include "operations/files.h"
#include "operations/files_rules.h"
#include "operations/install_state.h"
#include "operations/progress.h"
#include "operations/uninstall_registration_values.h"
#include "operations/variables.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "records/install_log.h"
#include "records/uninstall_data.h"

namespace vd {

namespace {

// Runs the closing stage of an installation on the shared InstallState. RegisterUninstall first
// settles the outcome's folders and titles, which the later steps read, then writes the kept
// files, and only with uninstall support places the uninstaller and its entry. Each kept file is
// also recorded for removal in the uninstall data, so WriteUninstallDataFile has to run after the
// closing files to include them. Write failures of kept files and of the data file are added to
// the state's error text and do not stop the run.
String Wide1252(const String& narrow) {
    String out;
    Utf16FromCodePage(out, narrow.CStr(), narrow.Length(), 1252);
    return out;
}

// The status line shows each kept file's path unless the package keeps paths off it.
void ShowKeptFile(InstallState& state, const String& path) {
    if (!state.settings.Has(pf::kProgressWithoutPaths)) state.progress.StatusDetail(path);
}

void KeepFile(InstallState& state, const String& path, const String& bytes) {
    ShowKeptFile(state, path);
    if (WriteWholeFile(path.WStr(), bytes.Bytes(), bytes.Length()) != kFileOk)
        ReportWriteFailure(state.errors, path);
    // Recorded even when the write failed, so a partly written file is still listed for removal.
    state.uninstallData.RecordRemovalW(path, kRemoveFile);
}

void KeepTexts(InstallState& state, const Vector<String>& texts, const char* base,
               const String& folder) {
    Vector<KeptText> names;
    KeptTextNames(texts, base, names);
    // Empty texts get no name, so the position in names can differ from that in texts; index leads
    // back to the right bytes.
    for (int32_t i = 0; i < names.Count(); i++)
        KeepFile(state, JoinPathW(folder, Wide1252(names[i].name)), texts[names[i].index]);
}

} // namespace

// Fills only fields that are still empty, so a value set earlier in the run wins. The uninstall
// folder has two fallbacks, tried in order.
void ResolveOutcome(InstallState& run) {
    InstallOutcome& o = run.outcome;
    const InstallFolders& folders = run.folders;
    const VariableState& state = run.variables;
    if (o.uninstallDir.IsEmpty()) o.uninstallDir = folders.uninstallDir;
    if (o.uninstallDir.IsEmpty()) o.uninstallDir = UninstallFolderOf(state);
    if (o.sharedDir.IsEmpty()) o.sharedDir = folders.sharedDir;
    if (o.startMenuFolder.IsEmpty()) o.startMenuFolder = state.startMenuGroup;
    if (o.fonts.IsEmpty()) o.fonts = run.files.fonts;
    if (o.backgroundTitle.IsEmpty()) {
        String title = Wide1252(run.settings.DisplayTitle);
        String trimmed = title;
        trimmed.TrimW();
        // Trimming only serves the test for blank: a title with outer spaces keeps them, and one
        // of nothing but spaces gives way to the standard message.
        o.backgroundTitle = trimmed.IsEmpty() ? Message(Msg::kProductSetup) : title;
    }
}

// Needs the uninstall folder that ResolveOutcome fills in.
String UninstallerPath(const InstallState& state) {
    const String& name = state.settings.UninstallerFileName;
    return JoinPathW(state.outcome.uninstallDir,
                     Utf16FromNarrowForm(name.CStr(), name.Length(), kCodePage1252));
}

void RegisterUninstall(InstallState& state) {
    ResolveOutcome(state);
    WriteClosingFiles(state);
    // Kept texts, the background bitmap and the search path are handled before this test, so they
    // do not depend on uninstall support.
    if (!state.settings.Has(pf::kUninstallSupport)) return;
    PlaceUninstaller(state);
    WriteUninstallEntry(state);
}

void WriteClosingFiles(InstallState& state) {
    InstallSettings& s = state.settings;
    const InstallOutcome& o = state.outcome;
    const String& installDir = state.variables.installDir;
    state.progress.StatusText(32);
    state.progress.Progress(98);
    if (s.Has(pf::kBackgroundBitmap) && !s.BackgroundBitmap.IsEmpty())
        KeepFile(state, JoinPathW(o.uninstallDir, String(u"Installer Background.BMP")),
                 s.BackgroundBitmap);
    if (s.Has(pf::kKeepReadmeFiles)) KeepTexts(state, s.ReadmeTexts, "readme", installDir);
    if (s.Has(pf::kKeepLicenseFiles)) KeepTexts(state, s.LicenseTexts, "eula", installDir);
    // The entry's flag then says whether the folder on the path is ours to take
    // out: not when it was there before this product.
    if (s.Has(pf::kAddToSearchPath) && !state.followUps.AddToSearchPath(installDir) &&
        !SameFolder(o.searchPathFolder, installDir))
        s.Set(pf::kAddToSearchPath, false);
    state.progress.Progress(99);
}

// The state is const, so a failed write is not reported; no deletion is scheduled then either.
void WriteRestartMarker(const InstallState& state) {
    String path = JoinPathW(state.variables.installDir, String(u"reboot.dat"));
    // The marker must outlive this run and go with the restart it announces.
    if (WriteWholeFile(path.WStr(), "", 0) == kFileOk)
        DeleteFileWithOptions(path, DeleteFlags::kAtRestart);
}

void WriteUninstallDataFile(InstallState& state) {
    if (!state.settings.Has(pf::kUninstallSupport)) return;
    String path = UninstallDataPath(UninstallFolderOf(state.variables));
    if (state.outcome.intoExisting) CarryEarlierRemovalsFrom(path, state.uninstallData);
    if (!WriteUninstallData(path, state.uninstallData, state.settings))
        ReportWriteFailure(state.errors, path);
}

} // namespace vd
