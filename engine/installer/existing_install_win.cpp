// The master product and the policy for an earlier installation: found through
// the system's list of installed programs, applied once the destination is due.
#include <windows.h>

#include "app/exit.h"
#include "core/process.h"
#include "core/registry.h"
#include "core/syserror.h"
#include "core/textconv.h"
#include "core/sysfolders.h"
#include "core/win.h"
#include "installer/existing_policy.h"
#include "installer/install_run.h"
#include "installer/operation_steps.h"
#include "package/languages.h"
#include "package/message_fill.h"
#include "package/version_compare.h"
#include "ui/must_uninstall.h"

namespace vd {

namespace {

constexpr int32_t kLongestLocation = 4096;

// Versions are compared as narrow text; UTF-8 keeps every ASCII character.
String Narrow(const String& utf16) {
    return Utf8FromUtf16(utf16.WStr(), utf16.LengthW());
}

String Wide1252(const String& narrow) {
    String wide;
    Utf16FromCodePage(wide, narrow.CStr(), narrow.Length(), kCodePage1252);
    return wide;
}

[[noreturn]] void Refuse(const InstallRun& run, const String& text) {
    ShowSequenceError(run, text);
    ExitWithOutcome(RunOutcome::Failed);
}

struct MasterEntry {
    bool found = false;
    String location; // UTF-16
    String version;  // UTF-16
};

MasterEntry ReadMaster(const InstallSettings& s) {
    MasterEntry m;
    String subKey(kUninstallKeyW);
    subKey.AppendW(u"\\");
    subKey.Append(s.MasterNameW);
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, subKey.WStr(), kRegOpenOnly, kRegAccessRead) == kRegOpenFailed)
        return m;
    RegistryValue command;
    m.found = key.ReadValue(u"UninstallString", command) ||
              key.ReadValue(u"QuietUninstallString", command);
    if (!key.ReadString(u"InstallLocation", m.location)) m.location.Clear();
    if (m.location.LengthW() > kLongestLocation) m.location.SetLengthW(kLongestLocation);
    if (!key.ReadString(u"DisplayVersion", m.version)) m.version.Clear();
    return m;
}

// Starts the old uninstaller, which runs this installer again with the same
// arguments once it is done; this run ends in every case.
[[noreturn]] void ForceRemoval(InstallRun& run) {
    run.automatic = false;
    const ExistingInstallFacts& e = run.existing;
    if (e.uninstallCommand.IsEmpty()) Refuse(run, Message(Msg::kMustUninstallFirst));
    const int answer = ShowMustUninstallDialog(
        Message(Msg::kError), Message(Msg::kMustUninstallFirst), Message(Msg::kUninstallButton),
        Message(Msg::kCancelButton), run.settings.Has(pf::kDialogProgramIcon),
        run.settings.Has(pf2::kButtonIcons), nullptr);
    if (answer != kMustUninstallRemove) ExitWithOutcome(RunOutcome::Cancelled);
    const String own(reinterpret_cast<const char16_t*>(GetCommandLineW()));
    const String command = RemovalCommand(e.uninstallCommand, own);
    if (StartProgramW(command, StartFlags::kProgramFolder, String()) == kStartFailed) {
        String text(u"Unable to create process:\r\n");
        text.Append(command);
        text.AppendW(u"\r\n\r\n");
        text.Append(LastSystemErrorText());
        Refuse(run, text);
    }
    ExitWithOutcome(RunOutcome::Cancelled);
}

void AskAboutExisting(InstallRun& run, InstallCase installCase, const String& oldVersion) {
    const InstallSettings& s = run.settings;
    if (run.automatic || s.Has(pf::kNoExistingInstallQuestion)) return;
    const String question = CaseQuestion(Message(int(installCase)), run.existing.installLocation,
                                         Message(Msg::kInstallOverIt));
    if (!run.prompt.AskYesNo(question, Message(Msg::kAlreadyInstalledTitle), false))
        CancelInstallation(run);
    if (s.Has(pf::kAskBeforeOverOldVersion) && WarnsOfOldVersion(oldVersion, s.OldVersionLimit) &&
        !run.prompt.AskOkCancel(Message(Msg::kOldVersionTooOld), Message(Msg::kSetupTitle)))
        ExitWithOutcome(RunOutcome::Cancelled);
}

} // namespace

void OperationSteps::CheckMasterProduct(InstallRun& run) {
    InstallSettings& s = run.settings;
    const MasterEntry m = ReadMaster(s);
    const bool masterFolder = s.DefaultInstallDir.EqualsNoCaseW(u"<master>");
    const String title = Wide1252(s.MasterTitle);
    if (!m.found || (masterFolder && m.location.IsEmpty()))
        Refuse(run, FilledMessage(Msg::kMasterMissing, title));
    if (!s.MasterMinVersion.IsEmpty() &&
        CompareVersions(Narrow(m.version).CStr(), s.MasterMinVersion.CStr()) < 0)
        Refuse(run, FilledMessage(Msg::kMasterTooOld, Wide1252(s.MasterMinVersion), title));
    if (masterFolder) s.DefaultInstallDir = m.location;
}

bool OperationSteps::ApplyExistingInstallPolicy(InstallRun& run) {
    const InstallSettings& s = run.settings;
    ExistingInstallFacts& e = run.existing;
    if (!e.folderFound || !s.Has(pf::kUninstallSupport)) return false;
    const String oldVersion = Narrow(e.oldVersion);
    if (s.Has(pf::kMustUninstall) && MustRemoveFirst(s.MustUninstallBelow, oldVersion))
        ForceRemoval(run);
    if (RefusedAsDowngrade(Narrow(e.noDowngradeBelow), s.DisplayVersion)) {
        String barrier(e.noDowngradeBelow);
        barrier.TrimW();
        if (!run.automatic) run.prompt.ShowError(FilledMessage(Msg::kDowngradeRefused, barrier));
        ExitWithOutcome(RunOutcome::Failed);
    }
    const InstallCase installCase =
        ChooseInstallCase(s.Has(pf::kCompareVersions), oldVersion, s.DisplayVersion);
    e.isSameVersion = installCase == kCaseSameVersion;
    e.isUpgrade = installCase == kCaseUpgrade;
    e.isDowngrade = installCase == kCaseDowngrade;
    AskAboutExisting(run, installCase, oldVersion);
    e.intoExisting = true;
    run.variables.installDir = e.installLocation;
    return true;
}

} // namespace vd
