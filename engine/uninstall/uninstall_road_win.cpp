// The uninstall road as the shell runs it: its run with the translated boxes
// and the progress dialog, the batch runner, the removal, and after a
// complete one the notification and the self-removal.
#include "app/exit.h"
#include "app/exit_codes.h"
#include "app/notification.h"
#include "operations/batch_run.h"
#include "package/languages.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstaller.h"

namespace vd {

namespace {

class Windows final : public UninstallWindows {
  public:
    Windows(const MessageTexts& texts, TranslatedPrompt& prompt)
        : dialog_(texts), prompt_(prompt) {}
    ProgressView* OpenProgress(const String& caption, const String& header1, const String& header2,
                               const String& prompt) override {
        // The uninstaller's window has the header band and no Cancel.
        ProgressWindowSetup setup;
        setup.generalTitle = caption;
        setup.windowTitle = header1;
        setup.pageText = header2;
        setup.prompt = prompt;
        if (!dialog_.Open(setup)) return nullptr;
        prompt_.SetOwner(dialog_.Window());
        return &dialog_;
    }
    void CloseProgress() override {
        prompt_.SetOwner(nullptr);
        dialog_.Close();
    }

  private:
    ProgressDialog dialog_;
    TranslatedPrompt& prompt_;
};

// The uninstall batches see the entry's values and report through the run's prompt.
class RoadBatchHost final : public BatchHost {
  public:
    void SetRun(UninstallRun& run) { run_ = &run; }
    const VariableState& Variables() override { return run_->variables; }
    bool Automatic() override { return run_->automatic; }
    void ShowError(const String& text) override {
        if (!run_->ErrorsQuiet()) run_->prompt.ShowError(text);
    }

  private:
    UninstallRun* run_ = nullptr;
};

} // namespace

void FinishUninstall(UninstallRun& run) {
    const UninstallEntry& e = run.entry;
    const String version = AnsiFromUtf16(e.version.WStr(), e.version.LengthW());
    NotifyWebAddress(run.routes, AnsiFromUtf16(e.notifyUrl.WStr(), e.notifyUrl.LengthW()), version);
    WriteSelfRemovalBatch(e.installDir, e.uninstallSubdir);
}

namespace {

// A removal that left something behind failed: its report lists what stayed.
RunOutcome UninstallOutcome(const UninstallRun& run, bool complete) {
    if (complete)
        return run.restartNeeded ? RunOutcome::SucceededRestartNeeded : RunOutcome::Succeeded;
    return run.supportTaken ? RunOutcome::Cancelled : RunOutcome::Failed;
}

} // namespace

void RunUninstallRoad(const CommandLineOptions& options) {
    LoadedMessages texts;
    TranslatedPrompt prompt(texts);
    Windows windows(texts, prompt);
    RoadBatchHost batchHost;
    CommandBatchRunner batches(batchHost);
    // The exit path uses the routes after the road has returned.
    static FirewallNotificationRoutes routes;
    UninstallRun run(options, prompt, windows, batches, routes);
    batchHost.SetRun(run);
    const bool complete = RunUninstaller(run);
    if (complete) FinishUninstall(run);
    // The classic 1 is for a "no" that ends the run at once; a support offer taken
    // instead returns through the road, which classically ends with 0.
    if (run.supportTaken && !DetailedExitCodes()) ExitProgram(kExitUninstalled);
    ExitProgram(UninstallExitCodeFor(UninstallOutcome(run, complete), DetailedExitCodes()));
}

} // namespace vd
