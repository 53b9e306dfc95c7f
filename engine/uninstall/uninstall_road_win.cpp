// The uninstall road as the shell runs it: its run with the plain boxes and no
// batch runner, the removal, and after a complete one the notification and
// the self-removal.
#include "app/notification.h"
#include "app/prompt.h"
#include "operations/batch_points.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstaller.h"

namespace vd {

void FinishUninstall(UninstallRun& run) {
    const UninstallEntry& e = run.entry;
    const String version = AnsiFromUtf16(e.version.WStr(), e.version.LengthW());
    NotifyWebAddress(run.routes, AnsiFromUtf16(e.notifyUrl.WStr(), e.notifyUrl.LengthW()), version);
    WriteSelfRemovalBatch(e.installDir, e.uninstallSubdir);
}

void RunUninstallRoad(const CommandLineOptions& options) {
    BoxPrompt prompt;
    SilentBatchRunner batches;
    // The exit path uses the routes after the road has returned.
    static SilentNotificationRoutes routes;
    UninstallRun run(options, prompt, batches, routes);
    if (RunUninstaller(run)) FinishUninstall(run);
}

} // namespace vd
