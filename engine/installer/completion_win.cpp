// CompleteInstallation and ShowSummary: the end of an installation, in order.
#include "installer/completion.h"

#include <windows.h>

#include "app/error_box.h"
#include "app/exit.h"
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
#include "installer/install_run.h"
#include "installer/install_sequence_text.h"
#include "app/notification.h"
#include "operations/batch_points.h"
#include "operations/progress.h"
#include "operations/uninstall_registration.h"
#include "operations/variables.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "records/install_log.h"

namespace vd {

namespace {

// The restart a pending file asks for: planned, application, installation.
constexpr uint32_t kRestartReason = 0x80040002;

// Carries out the end of an installation on the shared InstallRun. CompleteInstallation resolves
// the outcome, runs the closing steps, has ShowSummary talk to the user and finish Install.LOG,
// and then restarts or launches before it exits. ShowSummary leaves the user's choices in
// run.summary, where Launch picks them up. Whether run.errors is empty steers the window, the log,
// the launches and the exit outcome. Log text must be added before ShowSummary; later failures are
// appended to the finished file.
void RunPostInstallBatch(const InstallRun& run, const InstallSettings& s) {
    const char* name = s.Has(pf2::kNamedPostInstallBatch) ? "Post-Installation Batch" : nullptr;
    run.batches.Run(
        {s.PostInstallBatch, &run.options.batchPost, name, s.Has(pf::kQuietPostInstallBatch)});
}

void RunExitBatch(const InstallRun& run, const InstallSettings& s) {
    run.batches.Run({s.ExitBatch, &run.options.batchExit, nullptr, s.Has(pf::kQuietExitBatch)});
}

// The address depends on the outcome's upgrade, downgrade and existing-folder flags, so
// ResolveOutcome must have run.
void Notify(InstallRun& run, const InstallSettings& s, const InstallOutcome& o) {
    NotifyWebAddress(
        run.routes, ChooseNotificationAddress(s, o.isUpgrade, o.isDowngrade, o.existingFolderFound),
        s.DisplayVersion);
}

// A failure is only logged; nothing is returned, and the installation goes on.
void CommitRestorePoint(const InstallSettings& s) {
    if (s.Has(pf2::kRestorePoint) && !EndRestorePoint())
        LogText("Failed to commit restore point.\r\n");
}

// True only for an immediate restart or a yes from the user. After a no the launches go ahead,
// though the exit outcome still says a restart is needed.
bool DecideAndAskRestart(InstallRun& run, const InstallSettings& s) {
    switch (DecideRestart(s, run.automatic)) {
    case RestartChoice::None:
        return false;
    case RestartChoice::Restart:
        return true;
    case RestartChoice::Ask:
        break;
    }
    return run.prompt.AskYesNo(Message(Msg::kRestartNow), Message(Msg::kSetupTitle), true);
}

// Stops the search at the first entry, since one is enough to keep the folder.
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
    // A root such as "C:\" has three characters, so the length test covers it along with an empty
    // path.
    if (folder.LengthW() <= 3 || !FolderExists(folder.WStr())) return;
    AnyEntry any;
    uint32_t options = kSearchFolders | kSearchSkipShellFiles | kSearchNoMessages | kSearchQuiet;
    SearchFiles(JoinPathW(folder, String(u"*")), options, any);
    if (!any.found) RemoveFolder(folder);
}

} // namespace

// Finishing, viewing and appending all take the path from here, so they work on the same file.
String RunLogPath(const InstallRun& run) {
    return InstallLogPath(UninstallFolderOf(run.variables));
}

LogHeaderValues RunLogHeader(const InstallRun& run, bool reinstall) {
    const VariableState& state = run.variables;
    LogHeaderValues v;
    v.productName = state.productName;
    v.reinstall = reinstall;
    v.installDir = state.installDir;
    v.version = state.version;
    v.oldVersion = state.oldVersion;
    v.createsUninstaller = run.settings.Has(pf::kUninstallSupport);
    return v;
}

namespace {

void ViewRunLog(const InstallRun& run) {
    MachineVariables machine(run.variables);
    ViewInstallLog(RunLogPath(run), VariableValue(machine, Variable::InstallerDir));
}

// Install.LOG is finished by now; what happens after goes to its end.
void AppendToInstallLog(const InstallRun& run, const String& text) {
    // Without an existing log nothing is written and none is created, so a launch failure may go
    // unrecorded when the package keeps no log.
    File log;
    String path = RunLogPath(run);
    if (!FileExists(path.WStr())) return;
    if (log.OpenW(path.WStr(), FileMode::kOpenExisting | FileMode::kAppend) != kFileOk) return;
    String utf8 = Utf8Text(text.WStr(), text.LengthW());
    log.Write(utf8.Bytes(), utf8.Length());
}

void LogLaunchFailure(const InstallRun& run, const char16_t* what, const String& program) {
    // Read first, before any other call can replace the system's last error.
    String error = LastSystemErrorText();
    String text;
    text.ConcatW(what, program.WStr(), u"\r\n", error.WStr(), u"\r\n", nullptr);
    AppendToInstallLog(run, text);
}

// Paths of the package are in the narrow text form.
String Expanded(const InstallRun& run, const String& narrow) {
    // The text is converted before the variables are expanded, so their values go in as UTF-16 and
    // don't pass through the narrow form.
    String text = Utf16FromNarrowForm(narrow.CStr(), narrow.Length(), kCodePage1252);
    ExpandVariables(run.variables, text);
    return text;
}

// A relative path is taken from the installation folder. If no absolute path can be made, nothing
// is opened.
void OpenInInstallFolder(const InstallRun& run, const String& narrow) {
    const String& installDir = run.variables.installDir;
    String file;
    if (!MakeAbsolutePathW(file, Expanded(run, narrow), installDir)) return;
    OpenDocumentW(file, installDir, SW_SHOWNORMAL);
}

void Launch(const InstallRun& run, const InstallSettings& s) {
    const String& installDir = run.variables.installDir;
    SetCurrentDirectoryW(W(installDir.WStr()));
    const String& runAfter = run.options.runAfter;
    // The restart argument is a fixed false because CompleteInstallation calls Launch only when no
    // restart follows. With errors the plan is empty and nothing starts.
    LaunchPlan plan = PlanLaunches(false, run.errors.IsEmpty(), !runAfter.IsEmpty(), run.summary);
    if (plan.runAfter &&
        StartProgramW(runAfter, StartFlags::kProgramFolder, String()) == kStartFailed)
        LogLaunchFailure(run, u"Failed to launch command: ", runAfter);
    if (plan.launchApp) OpenInInstallFolder(run, s.LaunchApp);
    // Started as a command, with its failure logged, whereas launchApp and launchDoc are opened as
    // documents. Variables are expanded here; runAfter is used as given.
    if (plan.launchApp2) {
        String command = Expanded(run, s.LaunchApp2);
        if (StartProgramW(command, StartFlags::kProgramFolder, installDir) == kStartFailed)
            LogLaunchFailure(run, u"Failed to launch app: ", command);
    }
    if (plan.viewLog) ViewRunLog(run);
    if (plan.launchDoc) OpenInInstallFolder(run, s.LaunchDoc);
}

void ShowClosingWindow(InstallRun& run, InstallSettings& s, bool errorsEmpty) {
    // Cleared first, so each path without a confirmed summary window leaves no choices for Launch
    // to act on.
    run.summary = SummaryChoices();
    switch (PlanSummary(s, errorsEmpty, run.automatic)) {
    case SummaryForm::Nothing:
        return;
    case SummaryForm::InfoBox:
        run.prompt.Inform(Message(Msg::kInstalledSuccessfully),
                          Message(Msg::kInstallationComplete));
        return;
    case SummaryForm::SummaryWindow:
        break;
    }
    SummaryChoices choices = InitialChoices(s);
    // The ticks count only when the window returns true; otherwise even those set at the start are
    // dropped.
    if (run.completion.SummaryWindow(choices)) run.summary = choices;
}

} // namespace

// The question about errors comes first, but the log is opened only after FinishInstallLog has
// written it. In automatic mode the question is left out, while errors still cause the log to be
// written.
void ShowSummary(InstallRun& run, const String& errors, bool existed) {
    InstallSettings& s = run.settings;
    bool errorsEmpty = errors.IsEmpty();
    bool viewLog = false;
    if (!errorsEmpty && !run.automatic)
        viewLog = run.prompt.AskYesNo(FilledMessage(Msg::kErrorsViewLog, RunLogPath(run)),
                                      Message(Msg::kInstallationErrors), true);
    ShowClosingWindow(run, s, errorsEmpty);
    bool logOpened = false;
    if (WritesInstallLog(s, errorsEmpty))
        logOpened = FinishInstallLog(RunLogPath(run), RunLogHeader(run, existed), errors);
    if (viewLog && logOpened) ViewRunLog(run);
    // Comes last, once the log has been finished or found not to be wanted.
    DiscardLogBody();
}

void CompleteInstallation(InstallRun& run) {
    InstallSettings& s = run.settings;
    // Must run before the steps below, which read run.outcome through `o`.
    ResolveOutcome(run);
    const InstallOutcome& o = run.outcome;
    if (s.Has(pf::kWriteRebootMarker)) WriteRestartMarker(run);
    run.progress.PausePoint();
    run.progress.Status(36);
    run.progress.Progress(100);
    WriteUninstallDataFile(run);
    RunPostInstallBatch(run, s);
    Notify(run, s, o);
    NotifyDesktopChanged(s.ShortcutMode == 1);
    CommitRestorePoint(s);
    run.progress.PausePoint();
    run.completion.CloseProgressWindow();
    // Logged now because ShowSummary finishes the log, while the program itself starts only at the
    // very end.
    if (!run.options.runAfter.IsEmpty())
        LogConcatW(u"Launch on exit: ", run.options.runAfter.WStr(), u"\r\n", nullptr);
    ShowSummary(run, run.errors, o.existingFolderFound);
    bool restart = DecideAndAskRestart(run, s);
    // Runs after the restart question but before the restart itself, so it is run whichever way
    // the user answers.
    RunExitBatch(run, s);
    // The installation folder goes last: a shared or uninstall folder inside it would otherwise
    // keep it from counting as empty.
    RemoveIfEmpty(o.sharedDir);
    RemoveIfEmpty(o.uninstallDir);
    RemoveIfEmpty(run.variables.installDir);
    // Done before the session ends or anything is launched.
    if (s.Bitness == 1) RevertFsRedirection(RedirectionState());
    if (restart)
        EndSession(int(SessionEnd::Restart), 0, kRestartReason);
    else
        Launch(run, s);
    // Reached on both paths. It looks at the pending restart, not at the answer: a clean run whose
    // restart was declined ends with SucceededRestartNeeded.
    ExitWithOutcome(CompletionOutcome(run.errors.IsEmpty(), s.Has(pf::kRestartNeeded)));
}

} // namespace vd
