// What the installation asked of the system besides files and keys: the
// uninstall batches, taskbar pins, Windows Installer packages, INF files and
// the search path.
#include <windows.h>

#include "core/dynfunc.h"
#include "core/file.h"
#include "core/paths.h"
#include "core/process_guard.h"
#include "core/shell.h"
#include "core/sysfolders.h"
#include "core/syserror.h"
#include "core/win.h"
#include "operations/search_path.h"
#include "uninstall/uninstall_sections.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

// Windows Installer returns this when the work succeeded but needs a restart to finish, so it
// counts as success beside ERROR_SUCCESS.
constexpr UINT kMsiSuccessRebootRequired = 3010;
constexpr DWORD kForceDeleteInf = 1; // SUOI_FORCEDELETE

using MsiSetInternalUiFn = INT WINAPI(INT, HWND*);
using MsiInstallProductFn = UINT WINAPI(LPCWSTR, LPCWSTR);
using SetupUninstallOemInfFn = BOOL WINAPI(LPCWSTR, DWORD, PVOID);

String Wide(const String& narrowForm) {
    return Utf16FromNarrowForm(narrowForm.CStr(), narrowForm.Length());
}

// A path without a backslash comes back whole; "C:\drv\oem12.inf" gives "oem12.inf".
String FileNameOf(const String& path) {
    const int32_t slash = path.FindLastCharW(u'\\');
    return slash < 0 ? path : path.SubW(slash + 1);
}

bool RemoveMsiPackage(const String& package, int32_t uiLevel, UINT& code) {
    auto* install = SystemFunction<MsiInstallProductFn>("msi.dll", "MsiInstallProductW");
    if (!install) {
        // Gives the caller a system code to turn into text when the installer function cannot be
        // found.
        code = ERROR_CALL_NOT_IMPLEMENTED;
        return false;
    }
    // The UI level has to be set before the install call it governs; without this function the
    // removal still goes ahead.
    if (auto* setUi = SystemFunction<MsiSetInternalUiFn>("msi.dll", "MsiSetInternalUI"))
        setUi(uiLevel, nullptr);
    // REMOVE=ALL turns the install call into a full removal, and REBOOT=R keeps the package from
    // restarting the machine in the middle of the uninstallation.
    code = install(W(package.WStr()), L"REBOOT=R REMOVE=ALL");
    return code == ERROR_SUCCESS || code == kMsiSuccessRebootRequired;
}

} // namespace

void RunUninstallBatch(UninstallRun& run, const char16_t* valueName, bool quiet) {
    String text;
    if (!run.entryKey.ReadString(valueName, text) || text.IsEmpty()) return;
    String narrow;
    // A character that code page 1252 lacks becomes "?" instead of a lookalike.
    CodePageFromUtf16(narrow, text.WStr(), text.LengthW(), kCodePage1252, "?", kNoBestFit);
    run.batches.Run(BatchPoint{narrow, nullptr, nullptr, quiet});
    // Deleted only after the batch has run, so a missing or empty value never gets this far.
    DeleteEntryValue(run, valueName);
}

// Has to run while the pinned links are still on disk: a link already deleted is passed over and
// its pin stays.
void UnpinTaskbarItems(UninstallRun& run) {
    const Vector<String>& lines = run.data.removalLines;
    for (int32_t i = 0; i < lines.Count(); i++) {
        if (lines[i].Find("\\User Pinned\\") < 0) continue;
        // A pin that never came about (no taskbar, Windows 10) has no link to unpin.
        const String link = Utf16FromNarrowForm(lines[i].CStr(), lines[i].Length());
        if (!FileExists(link.WStr())) continue;
        // The verb runs the shell's handlers in our process.
        auto unpin = [&] { InvokeVerbQuietly(link, u"taskbarunpin"); };
        Guarded(unpin);
    }
}

void RemoveMsiPackages(UninstallRun& run) {
    const Vector<String>& lines = run.data.msiLines;
    for (int32_t i = 0; i < lines.Count(); i++) {
        String package;
        int32_t level = 0;
        // A line that does not parse is skipped without an error and is not kept.
        if (!ParseMsiLine(lines[i], package, level)) continue;
        const String wide = Wide(package);
        UINT code = 0;
        if (RemoveMsiPackage(wide, level, code)) continue;
        const String reason = SystemErrorText(code);
        run.errors.AppendFormatW(u"Failed to uninstall %s, code %d: %s\r\n",
                                 FileNameOf(wide).WStr(), int(code), reason.WStr());
        // Only failed packages are put back, with their line as it was read, so the data still
        // names them.
        run.data.msi.Append(lines[i]);
        run.data.msi.Append("\r\n");
    }
}

void RemoveInfFiles(UninstallRun& run) {
    const Vector<String>& lines = run.data.infLines;
    if (lines.IsEmpty()) return;
    auto* uninstallInf =
        SystemFunction<SetupUninstallOemInfFn>("setupapi.dll", "SetupUninstallOEMInfW");
    if (!uninstallInf) return;
    for (int32_t i = 0; i < lines.Count(); i++) {
        String path = Wide(lines[i]);
        path.TrimW();
        if (path.IsEmpty()) continue;
        const DWORD attributes = GetFileAttributesW(W(path.WStr()));
        // INVALID_FILE_ATTRIBUTES has every bit set and would pass for read-only without the first
        // test.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(W(path.WStr()), attributes & ~FILE_ATTRIBUTE_READONLY);
        // SetupUninstallOEMInfW takes a bare file name, not a path.
        const String name = FileNameOf(path);
        if (!uninstallInf(W(name.WStr()), kForceDeleteInf, nullptr)) continue;
        // Its precompiled copy in the INF folder goes too, where the system left it.
        const int32_t dot = name.FindLastCharW(u'.');
        // Without a dot, or with nothing before it, there is no base name to build from;
        // "oem12.inf" leads to "oem12.pnf" in the INF folder.
        if (dot <= 0) continue;
        String compiled = WindowsFolder();
        compiled.ConcatW(u"\\inf\\", name.SubW(0, dot).WStr(), u".pnf", nullptr);
        DeleteFileW(W(compiled.WStr()));
    }
}

// The result is dropped, so a failure here adds nothing to run.errors.
void RemoveFromSearchPath(UninstallRun& run) {
    (void)ChangeSearchPath(run.entry.installDir, false);
}

} // namespace vd
