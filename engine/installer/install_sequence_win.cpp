// The install sequence: the phases of an installation in their fixed order.
#include "installer/install_sequence.h"

#include <windows.h>

#include "app/error_box.h"
#include "app/exit.h"
#include "core/drives.h"
#include "core/fatal.h"
#include "core/file.h"
#include "core/folders.h"
#include "core/osinfo.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/restorepoint.h"
#include "core/sysfolders.h"
#include "core/win.h"
#include "installer/completion.h"
#include "installer/destination.h"
#include "installer/install_run.h"
#include "installer/install_sequence_text.h"
#include "installer/instance_guard.h"
#include "operations/batch_points.h"
#include "operations/files.h"
#include "operations/progress.h"
#include "operations/uninstall_registration.h"
#include "operations/variables.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "package/settings_decoder.h"
#include "records/install_log.h"
#include "records/uninstall_data.h"

namespace vd {

namespace {

// The space estimate, when the folder page already computed it for the folder
// the user accepted.
struct Destination {
    // Tells whether `space` holds a result; a space of 0 alone could not, as it is also the
    // starting value.
    bool spaceKnown = false;
    int64_t space = 0;
};

void CheckWindows(const InstallRun& run, const InstallSettings& s) {
    const bool is64 = Is64BitWindows();
    if ((s.Bitness == 1 && !is64) || (s.Bitness == 2 && is64)) {
        if (!run.automatic)
            ShowSequenceError(run, FilledMessage(Msg::kRequiresWindowsBits,
                                                 String(s.Bitness == 1 ? u"64" : u"32")));
        ExitWithOutcome(RunOutcome::Failed);
    }
    if (RedirectionFailed()) FatalText("Wow64DisableWow64FsRedirection() failed");
    if (OsFamilyCode() & s.ExcludedSystems) {
        // The name is narrow; the message's values are UTF-16.
        const String name = WindowsVersionName(kOsNameShort | kOsNameNoServicePack);
        ShowSequenceError(run, FilledMessage(Msg::kCannotInstallOnWindows,
                                             Utf16FromAnsi(name.CStr(), name.Length())));
        ExitWithOutcome(RunOutcome::Failed);
    }
}

void ShowGreeting(InstallRun& run, const InstallSettings& s) {
    if (run.automatic || s.Has(pf::kNoGreeting)) return;
    if (run.pages.GreetingPage() == PageResult::Cancelled)
        ExitWithOutcome(RunOutcome::Cancelled);
}

// Without a page to ask with, a package that wants a password is not installed.
void AskPassword(InstallRun& run, const InstallSettings& s) {
    if (s.InstallPassword.IsEmpty()) return;
    if (run.pages.PasswordPage() != PageResult::Next) CancelInstallation(run);
}

// False when there is no such page.
bool ShowPages(InstallRun& run, int introduction, const Vector<String>& texts, bool readme) {
    const InstallSettings& s = run.settings;
    const PlaceholderValues values{s.ProductName, s.ProductDescription, WindowsFolder()};
    const Vector<String> pages = PageTexts(Message(introduction), texts, values);
    for (int32_t i = 0; i < pages.Count(); i++) {
        const PageResult shown = run.pages.LicensePage(pages[i], readme);
        if (shown == PageResult::NotShown) return false;
        if (shown == PageResult::Cancelled) CancelInstallation(run);
    }
    return true;
}

void ShowLicenses(InstallRun& run, const InstallSettings& s) {
    if (run.automatic) return;
    // The read-me uses the same page as the licence, so it is not tried once that page turned out
    // not to exist.
    if (ShowPages(run, 63, s.LicenseTexts, false)) ShowPages(run, 64, s.ReadmeTexts, true);
}

bool IsRegistryDestination(const String& dir) {
    // Both prefixes are five characters long, and DestinationFromRegistry skips exactly five to
    // reach the value's path. Another root needs a change there too.
    return dir.StartsWithW(u"HKLM\\", true) || dir.StartsWithW(u"HKCU\\", true);
}

// DefaultInstallDir names a registry value that holds the folder.
void DestinationFromRegistry(InstallRun& run, const String& dir) {
    // The caller has already matched one of the two prefixes, so whatever is not HKLM is HKCU.
    HKEY root = dir.StartsWithW(u"HKLM\\", true) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    String folder = ReadRegistryText(root, dir.WStr() + 5, u"");
    if (folder.IsEmpty()) {
        ShowSequenceError(
            run, String::FormattedW(u"Failed to obtain installation path from \"%s\"", dir.WStr()));
        ExitWithOutcome(RunOutcome::Failed);
    }
    // The registry text may itself contain variables, so it is expanded before the folder test;
    // run.variables must be filled by then.
    ExpandVariables(run.variables, folder);
    if (!FolderExists(folder.WStr())) {
        ShowSequenceError(run, String::FormattedW(
                                   u"Installation path \"%s\" obtained from \"%s\" does not exist.",
                                   folder.WStr(), dir.WStr()));
        ExitWithOutcome(RunOutcome::Failed);
    }
    // Set only after the folder was found to exist: this route neither asks the user nor looks at
    // /d:.
    run.variables.installDir = folder;
}

// A relative folder (from /d:) means one below the current folder, as a user
// typing it there expects; the uninstall entry must get a full path.
String FullFolder(const String& folder) {
    if (folder.IsEmpty() || IsAbsolutePathW(folder)) return folder;
    wchar_t buffer[MAX_PATH * 2];
    const DWORD n = GetFullPathNameW(W(folder.WStr()), MAX_PATH * 2, buffer, nullptr);
    // The call returns 0 on failure and the size it needs when the buffer is too small, so only 1
    // to 519 is a usable length. Otherwise the folder goes back as given.
    return n > 0 && n < MAX_PATH * 2 ? String(U(buffer), int32_t(n)) : folder;
}

// False when there is no folder page.
bool AskFolder(InstallRun& run, Destination& d) {
    String folder = run.variables.installDir;
    const bool existing = run.existing.folderFound;
    for (;;) {
        const PageResult shown = run.pages.FolderPage(folder);
        if (shown == PageResult::NotShown) return false;
        if (shown == PageResult::Cancelled) CancelInstallation(run);
        if (AcceptChosenFolder(run, folder, existing)) break;
    }
    run.variables.installDir = folder;
    d.space = ComputeRequiredSpace(run.settings, folder);
    d.spaceKnown = true;
    return true;
}

// /d: names the folder; without it the package's default.
void ChooseFolder(InstallRun& run, const InstallSettings& s, Destination& d) {
    const String& given = run.options.installDir;
    // Set before the page, because AskFolder offers installDir as its starting folder. It also
    // stands as the choice when there is no page.
    run.variables.installDir = FullFolder(given.IsEmpty() ? s.DefaultInstallDir : given);
    // A folder accepted on the page has passed AcceptChosenFolder and skips the check below;
    // automatic runs and missing pages do not.
    if (!run.automatic && s.Has(pf::kAskInstallDir) && AskFolder(run, d)) return;
    // A folder that cannot take the files must not become an installation.
    if (!GivenFolderReady(run, run.variables.installDir)) ExitWithOutcome(RunOutcome::Failed);
}

void ChooseDestination(InstallRun& run, const InstallSettings& s, Destination& d) {
    // The first route that applies wins: a registry destination bypasses the policy for existing
    // installations, and that policy, when it applies, bypasses /d: and the folder page. Only the
    // last route can fill `d`.
    if (IsRegistryDestination(s.DefaultInstallDir))
        DestinationFromRegistry(run, s.DefaultInstallDir);
    else if (!run.sequence.ApplyExistingInstallPolicy(run))
        ChooseFolder(run, s, d);
}

void ChooseStartMenuFolder(InstallRun& run, InstallSettings& s) {
    const ExistingInstallFacts& existing = run.existing;
    if (existing.folderFound) {
        if (!existing.oldStartMenu.IsEmpty()) s.ProductStartMenu = existing.oldStartMenu;
    } else {
        ReplacePlaceholdersW(s.ProductStartMenu, s.ProductName, s.ProductDescription,
                             WindowsFolder());
        if (!run.automatic && s.Has(pf::kAskStartMenuFolder) &&
            run.pages.StartMenuPage(s.ProductStartMenu) == PageResult::Cancelled)
            CancelInstallation(run);
    }
    run.variables.startMenuGroup = s.ProductStartMenu;
    run.outcome.startMenuFolder = s.ProductStartMenu;
}

void CreateRestorePoint(InstallRun& run, InstallSettings& s) {
    if (!s.Has(pf2::kRestorePoint)) return;
    run.progress.Status(97);
    LogText("Creating restore point...");
    // Product name and version joined by a space, as in "Sample 2.1"; without a version the name
    // stands alone.
    String name = s.ProductName;
    if (!s.DisplayVersionW.IsEmpty()) {
        name.AppendCharW(u' ');
        name.Append(s.DisplayVersionW);
    }
    String error;
    // COM security comes first, and when it fails no restore point is begun. Either failure leaves
    // its text in `error` for the log.
    if (InitializeComSecurity(error) && BeginRestorePoint(name, error)) {
        LogText("OK\r\n");
        return;
    }
    LogText("FAILED\r\n");
    LogTextW(error);
    LogText("\r\n\r\n");
    // A failure does not stop the installation. From here on the flag means that a restore point
    // was really begun, not just asked for.
    s.Set(pf2::kRestorePoint, false);
}

void PrepareFolders(InstallRun& run, const Destination& d) {
    const String& installDir = run.variables.installDir;
    // Decided before PrepareInstallFolders, which receives the run with this already set.
    run.folders.portable = IsRemovableDriveKind(DriveKind(installDir));
    PrepareInstallFolders(run);
    // The estimate is missing whenever the folder page was not used, as with a registry
    // destination or an automatic run.
    run.outcome.sizeEstimate =
        d.spaceKnown ? d.space : ComputeRequiredSpace(run.settings, installDir);
}

void RunInstallBatches(const InstallRun& run, const InstallSettings& s) {
    const ExistingInstallFacts& existing = run.existing;
    // Only this batch takes a command line option along with the package's own text. A label is
    // passed only when the matching flag is set.
    run.batches.Run({s.PreInstallBatch, &run.options.batchPre,
                     s.Has(pf2::kNamedPreInstallBatch) ? "Pre-Installation Batch" : nullptr,
                     s.Has(pf::kQuietPreInstallBatch)});
    if (existing.isUpgrade)
        run.batches.Run({s.UpgradeBatch, nullptr,
                         s.Has(pf2::kNamedUpgradeBatch) ? "Upgrade Batch" : nullptr,
                         s.Has(pf::kQuietUpgradeBatch)});
    // Not an alternative to the upgrade batch: an upgrade into a found folder runs both, unless
    // the flag limits this one to the same version and the versions differ.
    if (existing.folderFound &&
        (existing.isSameVersion || !s.Has(pf2::kReinstallBatchSameVersionOnly)))
        run.batches.Run({s.ReinstallBatch, nullptr,
                         s.Has(pf2::kNamedReinstallBatch) ? "Reinstall Batch" : nullptr,
                         s.Has(pf::kQuietReinstallBatch)});
}

void OpenDataAreaFramed(InstallRun& run) {
    run.progress.PausePoint();
    run.progress.Status(62);
    // Progress values climb across functions: 2 before this one, 21 to 27 here, 95 to 98 in
    // InstallOperations. A new step should fit between its neighbours.
    run.progress.Progress(21);
    OpenDataArea();
    run.progress.PausePoint();
    run.progress.Status(54);
    run.progress.Progress(26);
    // Runs with the data area open and before InstallFiles, so these deletions come ahead of the
    // new files.
    run.followUps.RunConditionalDeletions(run);
    run.progress.Progress(27);
}

// What the rest of the sequence reads of the choices made up to here.
void PublishChoices(InstallRun& run, const InstallSettings& s) {
    const ExistingInstallFacts& existing = run.existing;
    InstallOutcome& outcome = run.outcome;
    outcome.existingFolderFound = existing.folderFound;
    outcome.isUpgrade = existing.isUpgrade;
    outcome.isDowngrade = existing.isDowngrade;
    outcome.intoExisting = existing.intoExisting;
    UninstallData& data = run.uninstallData;
    data.windowTitle = s.WindowTitle;
    data.deletions = s.DeletionList;
}

// Steps 1 to 16: everything that may still end the process without a change.
void BeforeInstalling(InstallRun& run, InstallSettings& s, Destination& d) {
    CheckWindows(run, s);
    if (s.Has(pf::kMasterRequired)) run.sequence.CheckMasterProduct(run);
    if (s.Has(pf::kSingleInstance)) ApplyInstanceGuard(run.QuietErrors());
    run.sequence.DetectExistingInstall(run);
    ShowGreeting(run, s);
    AskPassword(run, s);
    ShowLicenses(run, s);
    if (!s.AutoCloseList.IsEmpty()) CloseListedPrograms(run);
    ChooseDestination(run, s, d);
    ChooseStartMenuFolder(run, s);
    // An automatic run shows no wizard window, as on the uninstall road.
    if (!run.automatic && s.Has(pf::kShowProgress)) run.pages.OpenProgressWindow();
    if (OpenLogBody()) SetExitHook(ExitStep::DiscardLogBody, &DiscardLogBody);
}

void InstallOperations(InstallRun& run) {
    SequenceHooks& steps = run.sequence;
    // Runs after InstallFiles, since registering a server or library needs its file on disk.
    steps.RegisterComServers(run);
    steps.RegisterTypeLibraries(run);
    run.progress.PausePoint();
    run.progress.Status(26);
    run.progress.Progress(95);
    steps.InstallDrivers(run);
    steps.CreateShortcuts(run);
    run.progress.StatusText(78);
    run.progress.Progress(97);
    steps.WriteRegistryEntries(run);
    steps.RegisterFileAssociations(run);
    run.progress.PausePoint();
    run.progress.StatusText(32);
    run.progress.Progress(98);
    steps.AddFirewallExceptions(run);
}

} // namespace

void ShowSequenceError(const InstallRun& run, const String& text) {
    // Only shows the message; ending the run is left to the caller.
    if (!run.QuietErrors()) run.prompt.ShowError(text);
}

void CancelInstallation(InstallRun& run) {
    // A cancel during the files leaves no half-copied product without an uninstaller.
    run.undo.Undo();
    if (!run.automatic) run.prompt.Warn(Message(Msg::kCancelled), Message(Msg::kCancelledTitle));
    ExitWithOutcome(RunOutcome::Cancelled);
}

void RunInstallation(InstallRun& run) {
    // A damaged record takes back what this run made before the message.
    SetCorruptPackageCleanup([](void* r) { static_cast<InstallRun*>(r)->undo.Undo(); }, &run);
    // A reference, not a copy: changes made through `s`, such as the Start menu name or a cleared
    // restore point flag, reach code that reads run.settings.
    InstallSettings& s = run.settings;
    // Must precede BeforeInstalling, which expands variables and stores the chosen folders in the
    // same state.
    FillVariableStateFromSettings(run.variables, s);
    Destination destination;
    BeforeInstalling(run, s, destination);
    // Placed after the last page and before the folders are prepared, so a cancelled run begins no
    // restore point.
    CreateRestorePoint(run, s);
    run.progress.Status(113);
    run.progress.Progress(1);
    PrepareFolders(run, destination);
    PublishChoices(run, s);
    RunInstallBatches(run, s);
    run.progress.Status(8);
    run.progress.Progress(2);
    OpenDataAreaFramed(run);
    InstallFiles(run);
    InstallOperations(run);
    RegisterUninstall(run);
    CompleteInstallation(run);
}

} // namespace vd
