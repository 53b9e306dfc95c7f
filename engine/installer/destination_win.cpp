// The folder page's checks on this machine, and the space an installation needs.
#include "installer/destination.h"

#include <windows.h>

#include "app/error_box.h"
#include "core/drives.h"
#include "core/file.h"
#include "core/folders.h"
#include "core/osinfo.h"
#include "core/paths.h"
#include "core/syserror.h"
#include "core/sysfolders.h"
#include "core/units.h"
#include "core/win.h"
#include "installer/install_run.h"
#include "installer/install_sequence_text.h"
#include "package/languages.h"
#include "package/own_package.h"

namespace vd {

namespace {

// Answers the portable rules from the running machine. It holds no state, so a fresh one serves
// for each check.
class SystemDrives : public DestinationSystem {
  public:
    bool DriveExists(char16_t letter) override { return vd::DriveExists(Root(letter)); }
    // The vd:: is needed: inside the class the bare name finds this member, which would then call
    // itself without end.
    uint32_t DriveKind(const String& path) override { return vd::DriveKind(path); }
    bool VolumeFlags(char16_t letter, uint32_t* flags) override {
        VolumeInfo info;
        if (!GetVolumeInfo(Root(letter), info)) return false;
        *flags = info.flags;
        return true;
    }
    String ProgramFiles64() override {
        // On 32-bit Windows the empty result matches no folder, so only the 32-bit Program Files
        // folder is compared.
        return Is64BitWindows() ? ProgramFilesFolder(kViewBits64) : String();
    }
    String ProgramFiles32() override { return ProgramFilesFolder(kViewBits32); }

  private:
    static String Root(char16_t letter) {
        String root;
        root.AppendCharW(letter);
        root.AppendW(u":\\");
        return root;
    }
};

String SizeText(int64_t bytes) {
    return Utf16FromUtf8(FormatByteSize(bytes).CStr());
}

void ShowProblem(const InstallRun& run, const DestinationProblem& p, const String& folder) {
    if (p.appendPath) {
        String text = Message(p.message);
        text.AppendW(u"\r\n\r\n");
        text.Append(folder);
        ShowSequenceError(run, text);
        return;
    }
    ShowSequenceError(run, FilledMessage(p.message, p.argument));
}

// Enough room, or the user accepts the risk.
bool SpaceAccepted(InstallRun& run, const String& folder, bool existingFolderFound) {
    const int64_t required = ComputeRequiredSpace(run.settings, folder);
    const char16_t letter = DriveLetterOf(folder);
    if (existingFolderFound || run.automatic || !letter) return true;
    uint64_t freeBytes = 0, totalBytes = 0;
    if (!DiskSpace(folder, freeBytes, totalBytes) || int64_t(freeBytes) >= required) return true;
    String letterText;
    letterText.AppendCharW(letter);
    return run.prompt.AskYesNo(FilledMessage(Msg::kLowDiskSpace, SizeText(required), letterText,
                                             SizeText(int64_t(freeBytes))),
                               Message(Msg::kSetupTitle), false);
}

bool FolderMade(InstallRun& run, const String& folder) {
    if (run.undo.MakeFolder(folder)) return true;
    String text = Message(Msg::kCannotCreateFolder);
    text.AppendW(u"\r\n");
    text.Append(folder);
    text.AppendW(u"\r\n\r\n");
    text.Append(LastSystemErrorText());
    ShowSequenceError(run, text);
    return false;
}

bool FolderWritable(const InstallRun& run, const String& folder) {
    const String probe = NewTempFileName(folder.WStr(), nullptr, kTempNoFallback);
    if (probe.IsEmpty()) {
        ShowSequenceError(run, FilledMessage(Msg::kFolderNotWritable, folder));
        return false;
    }
    DeleteFileW(W(probe.WStr()));
    return true;
}

} // namespace

// Goes straight to making and probing the folder: unlike AcceptChosenFolder, it applies no
// destination rules and asks nothing about space or confirmation.
bool GivenFolderReady(InstallRun& run, const String& folder) {
    if (!FolderExists(folder.WStr()) && !FolderMade(run, folder)) return false;
    return FolderWritable(run, folder);
}

// Only the package's records are rounded to clusters; the uninstaller and the extra space are
// added as plain bytes. Records of 1 and 5000 bytes on 4096-byte clusters give 4096 + 8192 = 12288
// before those two.
int64_t ComputeRequiredSpace(const InstallSettings& s, const String& folder) {
    RequiredSpace space(ClusterSize(folder));
    const int32_t count = OwnPackageHeader().recordCount;
    for (int32_t i = 0; i < count; i++)
        space.AddFile(OwnRecordSize(i));
    space.Add(OwnUninstallerImage().length);
    space.Add(s.Styles.ExtraSpace);
    return space.Total();
}

bool AcceptChosenFolder(InstallRun& run, String& folder, bool existingFolderFound) {
    folder.TrimW();
    if (folder.IsEmpty()) return false;
    RemoveTrailingBackslashW(folder);
    const InstallSettings& s = run.settings;
    DestinationPolicy policy;
    policy.refuseNetwork = s.Has(pf::kRefuseNetworkDestination);
    policy.refuseRemovable = s.Has(pf::kRefuseRemovableDestination);
    policy.asciiOnly = s.Has(pf2::kAsciiDestinationOnly);
    SystemDrives drives;
    const DestinationProblem problem = CheckDestinationRules(folder, policy, drives);
    if (problem.Refused()) {
        ShowProblem(run, problem, folder);
        return false;
    }
    if (!SpaceAccepted(run, folder, existingFolderFound)) return false;
    const bool exists = FolderExists(folder.WStr());
    const String question = FilledMessage(
        exists ? Msg::kInstallIntoExistingFolder : Msg::kInstallIntoNewFolder, folder);
    if (s.Has(pf::kConfirmInstallDir) &&
        !run.prompt.AskYesNo(question, Message(Msg::kInstallationFolder), false))
        return false;
    if (!exists && !FolderMade(run, folder)) return false;
    return FolderWritable(run, folder);
}

} // namespace vd
