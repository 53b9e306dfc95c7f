// CompleteInstallation and ShowSummary: the end of an installation, in order.
#include "installer/completion.h"

#include <windows.h>

#include "app/error_box.h"
#include "app/exit.h"
#include "app/startup.h"
#include "core/file.h"
#include "core/filesearch.h"
#include "core/folders.h"
#include "core/fsredirect.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/restorepoint.h"
#include "core/shell.h"
#include "core/syserror.h"
#include "core/win.h"
#include "installer/completion_rules.h"
#include "installer/install_sequence_text.h"
#include "installer/notification.h"
#include "operations/batch_points.h"
#include "operations/progress.h"
#include "operations/uninstall_registration.h"
#include "operations/variables.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "records/install_log.h"

namespace vd {

namespace {

CompletionHooks g_hooks;
SummaryChoices g_choices;

// The restart a pending file asks for: planned, application, installation.
constexpr uint32_t kRestartReason = 0x80040002;

bool AskYesNo(const String& text, const String& title) {
    if (g_hooks.askYesNo) return g_hooks.askYesNo(text, title);
    return MessageBoxW(nullptr, W(text.WStr()), W(title.WStr()),
                       MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

void Inform(const String& text, const String& title) {
    if (g_hooks.inform) return g_hooks.inform(text, title);
    MessageBoxW(nullptr, W(text.WStr()), W(title.WStr()),
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void RunPostInstallBatch(const InstallSettings& s) {
    String script = ComposeBatchScript(s.PostInstallBatch, g_options.batchPost);
    const char* name = s.Has(pf2::kNamedPostInstallBatch) ? "Post-Installation Batch" : nullptr;
    RunBatchPoint(script, name, s.Has(pf::kQuietPostInstallBatch));
}

void RunExitBatch(const InstallSettings& s) {
    String script = ComposeBatchScript(s.ExitBatch, g_options.batchExit);
    RunBatchPoint(script, nullptr, s.Has(pf::kQuietExitBatch));
}

void Notify(const InstallSettings& s, const InstallOutcome& o) {
    NotifyWebAddress(
        ChooseNotificationAddress(s, o.isUpgrade, o.isDowngrade, o.existingFolderFound));
}

void CommitRestorePoint(const InstallSettings& s) {
    if (s.Has(pf2::kRestorePoint) && !EndRestorePoint())
        LogText("Failed to commit restore point.\r\n");
}

bool DecideAndAskRestart(const InstallSettings& s) {
    switch (DecideRestart(s, AutomaticMode())) {
    case RestartChoice::None:
        return false;
    case RestartChoice::Restart:
        return true;
    case RestartChoice::Ask:
        break;
    }
    return AskYesNo(Message(37), Message(20));
}

struct AnyEntry : FileSearchCollector {
    bool found = false;
    void Found(const FileSearchEntry&) override {
        found = true;
        stop = true;
    }
};

// Only a folder with nothing in it but the shell's own files counts as empty;
// those files go with it. A drive's root is never removed.
void RemoveIfEmpty(const String& folder) {
    if (folder.LengthW() <= 3 || !FolderExists(folder.WStr())) return;
    AnyEntry any;
    uint32_t options = kSearchFolders | kSearchSkipShellFiles | kSearchNoMessages | kSearchQuiet;
    SearchFiles(JoinPathW(folder, String(u"*")), options, any);
    if (!any.found) RemoveFolder(folder);
}

String RunLogPath() {
    return InstallLogPath(UninstallFolderOf(CurrentVariableState()));
}

LogHeaderValues RunLogHeader(bool reinstall) {
    const VariableState& state = CurrentVariableState();
    LogHeaderValues v;
    v.productName = state.productName;
    v.reinstall = reinstall;
    v.installDir = state.installDir;
    v.version = state.version;
    v.oldVersion = state.oldVersion;
    return v;
}

void ViewRunLog() {
    ViewInstallLog(RunLogPath(), VariableValue(SystemVariableSource(), Variable::InstallerDir));
}

// Install.LOG is finished by now; what happens after goes to its end.
void AppendToInstallLog(const String& text) {
    File log;
    String path = RunLogPath();
    if (!FileExists(path.WStr())) return;
    if (log.OpenW(path.WStr(), FileMode::kOpenExisting | FileMode::kAppend) != kFileOk) return;
    String utf8 = Utf8Text(text.WStr(), text.LengthW());
    log.Write(utf8.Bytes(), utf8.Length());
}

void LogLaunchFailure(const char16_t* what, const String& program) {
    String error = LastSystemErrorText();
    String text;
    text.ConcatW(what, program.WStr(), u"\r\n", error.WStr(), u"\r\n", nullptr);
    AppendToInstallLog(text);
}

// Paths of the package are in the narrow text form.
String Expanded(const String& narrow) {
    String text = Utf16FromNarrowForm(narrow.CStr(), narrow.Length(), kCodePage1252);
    ExpandVariables(text);
    return text;
}

void OpenInInstallFolder(const String& narrow, const String& installDir) {
    String file;
    if (!MakeAbsolutePathW(file, Expanded(narrow), installDir)) return;
    OpenDocumentW(file, installDir, SW_SHOWNORMAL);
}

void Launch(const InstallSettings& s, const InstallOutcome& o) {
    SetCurrentDirectoryW(W(o.installDir.WStr()));
    LaunchPlan plan =
        PlanLaunches(false, InstallErrors().IsEmpty(), !g_options.runAfter.IsEmpty(), g_choices);
    if (plan.runAfter &&
        StartProgramW(g_options.runAfter, StartFlags::kProgramFolder, String()) == kStartFailed)
        LogLaunchFailure(u"Failed to launch command: ", g_options.runAfter);
    if (plan.launchApp) OpenInInstallFolder(s.LaunchApp, o.installDir);
    if (plan.launchApp2) {
        String command = Expanded(s.LaunchApp2);
        if (StartProgramW(command, StartFlags::kProgramFolder, o.installDir) == kStartFailed)
            LogLaunchFailure(u"Failed to launch app: ", command);
    }
    if (plan.viewLog) ViewRunLog();
    if (plan.launchDoc) OpenInInstallFolder(s.LaunchDoc, o.installDir);
}

void ShowClosingWindow(InstallSettings& s, bool errorsEmpty) {
    g_choices = SummaryChoices();
    switch (PlanSummary(s, errorsEmpty, AutomaticMode())) {
    case SummaryForm::Nothing:
        return;
    case SummaryForm::InfoBox:
        Inform(Message(42), Message(43));
        return;
    case SummaryForm::SummaryWindow:
        break;
    }
    SummaryChoices choices = InitialChoices(s);
    if (g_hooks.summaryWindow && g_hooks.summaryWindow(choices)) g_choices = choices;
}

} // namespace

void SetCompletionHooks(const CompletionHooks& hooks) {
    g_hooks = hooks;
}

const SummaryChoices& TheSummaryChoices() {
    return g_choices;
}

void ShowSummary(const String& errors, bool existed) {
    InstallSettings& s = Settings();
    bool errorsEmpty = errors.IsEmpty();
    bool viewLog = false;
    if (!errorsEmpty && !AutomaticMode())
        viewLog = AskYesNo(FilledMessage(40, RunLogPath()), Message(41));
    ShowClosingWindow(s, errorsEmpty);
    bool logOpened = false;
    if (WritesInstallLog(s, errorsEmpty))
        logOpened = FinishInstallLog(RunLogPath(), RunLogHeader(existed), errors);
    if (viewLog && logOpened) ViewRunLog();
    DiscardLogBody();
}

void CompleteInstallation() {
    InstallSettings& s = Settings();
    InstallOutcome o = ResolvedOutcome();
    if (s.Has(pf::kWriteRebootMarker)) WriteRestartMarker();
    PausePoint();
    Status(36);
    Progress(100);
    WriteUninstallDataFile();
    RunPostInstallBatch(s);
    Notify(s, o);
    NotifyDesktopChanged(s.ShortcutMode == 1);
    CommitRestorePoint(s);
    PausePoint();
    if (g_hooks.closeProgressWindow) g_hooks.closeProgressWindow();
    if (!g_options.runAfter.IsEmpty())
        LogConcatW(u"Launch on exit: ", g_options.runAfter.WStr(), u"\r\n", nullptr);
    ShowSummary(InstallErrors(), o.existingFolderFound);
    bool restart = DecideAndAskRestart(s);
    RunExitBatch(s);
    RemoveIfEmpty(o.sharedDir);
    RemoveIfEmpty(o.uninstallDir);
    RemoveIfEmpty(o.installDir);
    if (s.Bitness == 1) RevertFsRedirection(RedirectionState());
    if (restart)
        EndSession(int(SessionEnd::Restart), 0, kRestartReason);
    else
        Launch(s, o);
    ExitProgram(kExitInstaller);
}

} // namespace vd
