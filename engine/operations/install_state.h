#pragma once
// What one installation knows and builds as it runs, as the operations see it:
// the progress report, the variables (with the installation folder), the folders
// beside it, the file loop's lists, what the registration needs, the uninstall
// records, the failure summary and the follow-ups of the files. The install
// road's InstallRun is one; it is created at the start of the road and passed by
// reference, and nothing else holds it.
#include "operations/files.h"
#include "operations/install_undo.h"
#include "operations/progress.h"
#include "operations/uninstall_registration.h"
#include "operations/variables.h"
#include "records/uninstall_data.h"

namespace vd {

// The values, without the follow-ups: an aggregate, so that InstallState can
// value-initialize it (one clearing of the whole block instead of a store for
// each of its many strings and lists).
struct InstallValues {
    // First: the most used, reached with the shortest offsets.
    ProgressReport progress;
    // variables.installDir is the installation folder, its one copy.
    VariableState variables;
    InstallFolders folders;
    FileLists files;
    InstallOutcome outcome;
    UninstallData uninstallData;
    // InstallErrors: the failure summary (records/install_log.h).
    String errors;
    // What a damaged package found before the files are all in place takes back.
    InstallUndo undo;
};

struct InstallState : InstallValues {
    InstallState(InstallSettings& settings, FileFollowUps& followUps)
        : InstallValues(), settings(settings), followUps(followUps) {}
    InstallState(const InstallState&) = delete;
    InstallState& operator=(const InstallState&) = delete;

    // The package's settings, decoded once the road has read them; the
    // installation also changes a few (the Start-menu folder, the restart flag).
    InstallSettings& settings;
    FileFollowUps& followUps;
};

} // namespace vd
