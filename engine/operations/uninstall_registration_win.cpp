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
#include "operations/progress.h"
#include "operations/uninstall_registration_values.h"
#include "operations/variables.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "records/install_log.h"
#include "records/uninstall_data.h"

namespace vd {

namespace {

SearchPathAdder g_searchPathAdder = nullptr;

String Wide1252(const String& narrow) {
    String out;
    Utf16FromCodePage(out, narrow.CStr(), narrow.Length(), 1252);
    return out;
}

// The status line shows each kept file's path unless the package keeps paths off it.
void ShowKeptFile(const String& path) {
    if (!Settings().Has(pf::kProgressWithoutPaths)) StatusDetail(path);
}

void KeepFile(const String& path, const String& bytes) {
    ShowKeptFile(path);
    if (WriteWholeFile(path.WStr(), bytes.Bytes(), bytes.Length()) != kFileOk)
        ReportWriteFailure(path);
    RecordRemovalW(path, kRemoveFile);
}

void KeepTexts(const Vector<String>& texts, const char* base, const String& folder) {
    Vector<KeptText> names;
    KeptTextNames(texts, base, names);
    for (int32_t i = 0; i < names.Count(); i++)
        KeepFile(JoinPathW(folder, Wide1252(names[i].name)), texts[names[i].index]);
}

} // namespace

InstallOutcome& TheInstallOutcome() {
    static InstallOutcome outcome;
    return outcome;
}

void SetSearchPathAdder(SearchPathAdder adder) {
    g_searchPathAdder = adder;
}

InstallOutcome ResolvedOutcome() {
    InstallOutcome o = TheInstallOutcome();
    const InstallFolders& folders = TheInstallFolders();
    const VariableState& state = CurrentVariableState();
    if (o.installDir.IsEmpty()) o.installDir = folders.installDir;
    if (o.installDir.IsEmpty()) o.installDir = state.installDir;
    if (o.uninstallDir.IsEmpty()) o.uninstallDir = folders.uninstallDir;
    if (o.uninstallDir.IsEmpty()) o.uninstallDir = UninstallFolderOf(state);
    if (o.sharedDir.IsEmpty()) o.sharedDir = folders.sharedDir;
    if (o.startMenuFolder.IsEmpty()) o.startMenuFolder = state.startMenuGroup;
    if (o.fonts.IsEmpty()) o.fonts = TheFileLists().fonts;
    if (o.backgroundTitle.IsEmpty()) {
        String title = Wide1252(Settings().DisplayTitle);
        String trimmed = title;
        trimmed.TrimW();
        o.backgroundTitle = trimmed.IsEmpty() ? Message(0) : title;
    }
    return o;
}

String UninstallerPath() {
    const String& name = Settings().UninstallerFileName;
    return JoinPathW(ResolvedOutcome().uninstallDir,
                     Utf16FromNarrowForm(name.CStr(), name.Length(), kCodePage1252));
}

void RegisterUninstall() {
    WriteClosingFiles();
    if (!Settings().Has(pf::kUninstallSupport)) return;
    PlaceUninstaller();
    WriteUninstallEntry();
}

void WriteClosingFiles() {
    const InstallSettings& s = Settings();
    InstallOutcome o = ResolvedOutcome();
    StatusText(32);
    Progress(98);
    if (s.Has(pf::kBackgroundBitmap) && !s.BackgroundBitmap.IsEmpty())
        KeepFile(JoinPathW(o.uninstallDir, String(u"Installer Background.BMP")),
                 s.BackgroundBitmap);
    if (s.Has(pf::kKeepReadmeFiles)) KeepTexts(s.ReadmeTexts, "readme", o.installDir);
    if (s.Has(pf::kKeepLicenseFiles)) KeepTexts(s.LicenseTexts, "eula", o.installDir);
    if (s.Has(pf::kAddToSearchPath) && g_searchPathAdder)
        InstallErrors().Append(g_searchPathAdder(o.installDir));
    Progress(99);
}

void WriteRestartMarker() {
    String path = JoinPathW(ResolvedOutcome().installDir, String(u"reboot.dat"));
    // The marker must outlive this run and go with the restart it announces.
    if (WriteWholeFile(path.WStr(), "", 0) == kFileOk)
        DeleteFileWithOptions(path, DeleteFlags::kAtRestart);
}

void WriteUninstallDataFile() {
    if (!Settings().Has(pf::kUninstallSupport)) return;
    String path = UninstallDataPath(UninstallFolderOf(CurrentVariableState()));
    if (!WriteUninstallData(path)) ReportWriteFailure(path);
}

} // namespace vd
