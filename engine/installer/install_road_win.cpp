// The installation road: our own package is found and checked, its settings
// decoded and the language chosen; then the install sequence runs.
#include "installer/install_road.h"

#include "app/error_box.h"
#include "app/exit.h"
#include "core/own_program.h"
#include "installer/crash_handler.h"
#include "installer/file_follow_ups.h"
#include "installer/install_run.h"
#include "installer/install_wizard.h"
#include "installer/operation_steps.h"
#include "operations/batch_run.h"
#include "operations/progress.h"
#include "operations/variables.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "ui/background_window.h"
#include "ui/message_box.h"
#include "ui/wizard_pages.h"

namespace vd {

namespace {

String LookupMessage(int number) {
    return Message(number);
}

// What the install road does while its package is read.
class RoadPackageHooks final : public SilentPackageHooks {
  public:
    explicit RoadPackageHooks(InstallRun& run) : run_(run) {}
    void ShowFatal(const char16_t* text) override { ShowFatalBox(text); }
    // The default folder is expanded while the settings are read; the values of
    // the product fields read so far are already there.
    void ExpandVariables(String& text) override {
        FillVariableStateFromSettings(run_.variables, run_.settings);
        vd::ExpandVariables(run_.variables, text);
    }
    void BlockLoading() override { run_.progress.Status(29); }
    // The page previews each language with the background's title in it.
    bool LanguageDialog(int32_t preselected) override {
        return LanguagePage(
            run_.settings, preselected,
            [](const String& text, void* hooks) {
                static_cast<RoadPackageHooks*>(hooks)->SetBackgroundTitle(text);
            },
            this);
    }
    // Only the caption is read this early; the look follows once the settings are.
    // An automatic run shows no wizard, so nothing stands behind one.
    void CreateBackground(const InstallSettings& s, bool automatic) override {
        if (automatic) return;
        CreateBackgroundWindow(Utf16FromAnsi(s.TaskbarText.CStr(), s.TaskbarText.Length()),
                               run_.options.minimized, s.Has(pf::kFullScreenBackground));
    }
    void SetBackgroundTitle(const String& text) override { SetBackgroundFallbackTitle(text); }

  private:
    InstallRun& run_;
};

// The batches see the run's values and report through its prompt.
class RoadBatchHost final : public BatchHost {
  public:
    void SetRun(InstallRun& run) { run_ = &run; }
    const VariableState& Variables() override { return run_->variables; }
    bool Automatic() override { return run_->automatic; }
    void ShowError(const String& text) override {
        if (!run_->QuietErrors()) run_->prompt.ShowError(text);
    }

  private:
    InstallRun* run_ = nullptr;
};

} // namespace

void RunInstallationRoad(const CommandLineOptions& options) {
    // The run and what plugs into it live in this frame, which the road leaves only
    // through ExitProgram: the exit steps may still use them.
    OperationSteps sequence;
    InstallWizard wizard;
    InstallFileFollowUps followUps;
    RoadBatchHost batchHost;
    CommandBatchRunner batches(batchHost);
    FirewallNotificationRoutes routes;
    // Boxes speak the package's language once its table is read.
    LoadedMessages texts;
    TranslatedPrompt prompt(texts);
    // The settings the package reader decodes into; empty until then.
    InstallRun run(options, Settings(), sequence, wizard, wizard, followUps, batches, routes,
                   prompt);
    wizard.SetRun(run);
    batchHost.SetRun(run);
    WatchRunForCrash(&run);

    RoadPackageHooks packageHooks(run);
    SetPackageHooks(&packageHooks);
    // Captions take message 21 as soon as the table is read.
    SetMessageLookup(LookupMessage);

    LocatePackage(OwnProgramPath());
    ReadPackageHeader();
    DecodeSettingsBlock();
    DecodeSettings(&run.automatic, options.productName);
    if (BackgroundWindow()) SetBackgroundLook(LookFromSettings(run.settings));
    // From here every end, a damaged data area or a fatal error too, answers in the
    // form the package asks for.
    SetBoxButtonIcons(run.settings.Has(pf2::kButtonIcons));
    SetDetailedExitCodes(run.settings.Has(pf2::kDetailedExitCodes));
    run.progress.SetPauses(!run.automatic);
    run.errorsShownWhenAutomatic = run.settings.Has(pf::kErrorsInAutomaticMode);
    run.progress.SetPause(run.settings.PauseCount);
    if (!ChooseLanguage(run.automatic)) ExitWithOutcome(RunOutcome::Cancelled);
    BuildUninstallerImage();
    RunInstallation(run);
}

} // namespace vd
