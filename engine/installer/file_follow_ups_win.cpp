#include "installer/file_follow_ups.h"

#include "operations/components.h"
#include "operations/conditional_deletions.h"
#include "operations/install_state.h"
#include "operations/pending_renames.h"
#include "package/own_package.h"
#include "ui/background_window.h"

namespace vd {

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
    if (run.restartNeeded) state.settings.Set(pf::kRestartNeeded, true);
}

} // namespace vd
