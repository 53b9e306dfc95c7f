#include "installer/file_follow_ups.h"

#include <windows.h>

#include "core/security.h"
#include "core/syserror.h"
#include "operations/components.h"
#include "operations/conditional_deletions.h"
#include "operations/fonts.h"
#include "operations/install_state.h"
#include "operations/pending_renames.h"
#include "operations/search_path.h"
#include "package/own_package.h"
#include "records/install_log.h"
#include "ui/background_window.h"

namespace vd {

void InstallFileFollowUps::GrantFolderRights(const String& folder) {
    LogConcatW(u"Granting rights to directory \"", folder.WStr(), u"\"...", nullptr);
    // A missing folder is ERROR_PATH_NOT_FOUND.
    const uint32_t error = GrantUsersModifyAccess(folder);
    if (error == ERROR_SUCCESS) {
        LogText("OK\r\n");
        return;
    }
    const String reason = SystemErrorText(error);
    LogFormatW(u"FAILED code %d: %s\r\n\r\n", int(error), reason.WStr());
}

bool InstallFileFollowUps::RegisterFont(const String& path, const FileRecord& record) {
    vd::RegisterFont(path, record);
    return true; // the broadcast follows whatever the system said
}

void InstallFileFollowUps::BroadcastFontChange() {
    vd::BroadcastFontChange();
}

bool InstallFileFollowUps::AddToSearchPath(const String& folder) {
    const SearchPathChange change = ChangeSearchPath(folder, true);
    if (change == SearchPathChange::Changed)
        LogConcatW(u"Added to the search path: ", folder.WStr(), u"\r\n", nullptr);
    else if (change == SearchPathChange::Failed)
        LogFormatW(u"Failed to add \"%s\" to the search path: %s\r\n", folder.WStr(),
                   LastSystemErrorText().WStr());
    return change == SearchPathChange::Changed;
}

void InstallFileFollowUps::InstallMsiPackage(InstallState& state, const String& path,
                                             const FileRecord& record) {
    vd::InstallMsiPackage(state, path, record, BackgroundWindow());
}

void InstallFileFollowUps::RegisterApplet(InstallState& state, const String& path,
                                          const FileRecord& record) {
    RegisterControlPanelApplet(state, path, record);
}

void InstallFileFollowUps::CleanPendingRenames(const Vector<String>& writtenFiles) {
    // Written files are lower-cased full paths already, the form the list's
    // paths are compared in.
    PathSet files(writtenFiles.Count());
    for (int32_t i = 0; i < writtenFiles.Count(); i++)
        files.Set(writtenFiles[i], true);
    vd::CleanPendingRenames(files, true);
}

void InstallFileFollowUps::RunConditionalDeletions(InstallState& state) {
    ConditionalDeletionRun run{state.variables.installDir, state.variables, true, &state.errors};
    const int error = vd::RunConditionalDeletions(state.settings.DeletionList, run);
    if (error != 0) CorruptPackage(error);
    // The flag is only ever raised here, so a restart already requested by an earlier step stays
    // requested.
    if (run.restartNeeded) state.settings.Set(pf::kRestartNeeded, true);
}

} // namespace vd
