// The uninstall road as the shell runs it: its run with the translated boxes
// and the progress dialog, no batch runner yet, the removal, and after a
// complete one the notification and the self-removal.
#include "app/exit.h"
#include "app/exit_codes.h"
#include "app/notification.h"
#include "operations/batch_points.h"
#include "package/languages.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstaller.h"

namespace vd {

namespace {

// Uninstall.DAT's messages, once loaded.
class LoadedMessages final : public MessageTexts {
  public:
    String Text(int number) const override { return Message(number); }
};

class Windows final : public UninstallWindows {
  public:
    Windows(const MessageTexts& texts, TranslatedPrompt& prompt)
        : dialog_(texts), prompt_(prompt) {}
    ProgressView* OpenProgress(const String& caption, const String& header1, const String& header2,
                               const String& prompt) override {
        if (!dialog_.Open(caption, header1, header2, prompt)) return nullptr;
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
    SilentBatchRunner batches;
    // The exit path uses the routes after the road has returned.
    static FirewallNotificationRoutes routes;
    UninstallRun run(options, prompt, windows, batches, routes);
    const bool complete = RunUninstaller(run);
    if (complete) FinishUninstall(run);
    ExitProgram(UninstallExitCodeFor(UninstallOutcome(run, complete), DetailedExitCodes()));
}

} // namespace vd
