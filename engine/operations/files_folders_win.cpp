// The folders records go to, made before the first record.
#include "operations/files.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/syserror.h"
#include "core/sysfolders.h"
#include "operations/files_rules.h"
#include "operations/install_state.h"
#include "operations/uninstall_registration.h"
#include "operations/variables.h"
#include "package/own_package.h"
#include "records/install_log.h"

namespace vd {

namespace {

// Creates the folder through the undo object. A failure is logged only, and the preparation goes
// on to the next folder.
void CreateOrLog(InstallState& state, const String& folder, const char16_t* what) {
    if (state.undo.MakeFolder(folder)) return;
    // Fetched before anything else runs, since a later system call could replace the last error.
    const String reason = LastSystemErrorText();
    LogConcatW(u"Failed to create ", what, u" folder \"", folder.WStr(), u"\": ", reason.WStr(),
               u"\r\n", nullptr);
}

String PackageText(const String& narrow) {
    return Utf16FromNarrowForm(narrow.CStr(), narrow.Length(), kCodePage1252);
}

// SharedPathBase picks the folder a relative SharedPath hangs below.
String SharedBase(const InstallSettings& s) {
    switch (s.SharedPathBase) {
    case 1:
        return SpecialFolderPath(SpecialFolder::CommonAppData);
    case 2:
        return CommonFilesFolder(kViewBits32);
    case 3:
        return CommonFilesFolder(kViewBits64);
    default:
        // For 0 and values above 3 the package's bitness picks the view: 1 takes the 64-bit Common
        // Files folder, others the 32-bit one.
        return CommonFilesFolder(s.Bitness == 1 ? kViewBits64 : kViewBits32);
    }
}

String SharedFolder(const InstallSettings& s, const InstallFolders& f, const String& installDir) {
    if (!s.Has(pf::kUninstallSupport)) return String();
    // On a portable destination a non-blank SharedSubdir keeps the shared files inside the
    // installation folder, so they travel with it; SharedPath is then ignored.
    if (f.portable && HasNonBlank(s.SharedSubdir))
        return JoinPathW(installDir, PackageText(s.SharedSubdir));
    String shared;
    // A path that cannot be made absolute becomes an empty one, which makes the caller skip
    // creating the folder and granting rights on it.
    if (!MakeAbsolutePathW(shared, PackageText(s.SharedPath), SharedBase(s))) shared.Clear();
    RemoveTrailingBackslashW(shared);
    return shared;
}

} // namespace

// Expects the installation folder and the portable flag to be settled already, as both are read
// here and not set. With an empty UninstallSubdirW the uninstall data goes straight into the
// installation folder, and no separate folder is made for it.
void PrepareInstallFolders(InstallState& state) {
    InstallSettings& s = state.settings;
    InstallFolders& f = state.folders;
    const String& installDir = state.variables.installDir;
    f.uninstallDir = installDir;
    if (!s.UninstallSubdirW.IsEmpty()) f.uninstallDir = JoinPathW(installDir, s.UninstallSubdirW);
    if (s.Has(pf::kGrantFolderRights)) state.followUps.GrantFolderRights(installDir);
    if (!s.UninstallSubdirW.IsEmpty()) CreateOrLog(state, f.uninstallDir, u"uninstall data");
    f.sharedDir = SharedFolder(s, f, installDir);
    if (!f.sharedDir.IsEmpty()) {
        CreateOrLog(state, f.sharedDir, u"shared");
        // The shared folder may serve other programs too, so it needs its own flag besides the
        // general one.
        if (s.Has(pf::kGrantFolderRights) && s.Has(pf::kGrantSharedFolderRights))
            state.followUps.GrantFolderRights(f.sharedDir);
    }
    // Stays below the SharedFolder call, which tests the same flag: moved above it, a portable
    // destination would get an empty shared folder path.
    if (f.portable && s.Has(pf::kNoUninstallOnRemovable)) s.Set(pf::kUninstallSupport, false);

    // Copied once the path is final, so that variables and outcome agree with the folders used by
    // the records.
    state.variables.sharedDir = f.sharedDir;
    InstallOutcome& outcome = state.outcome;
    outcome.uninstallDir = f.uninstallDir;
    outcome.sharedDir = f.sharedDir;
}

} // namespace vd
