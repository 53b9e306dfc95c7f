#pragma once
// The install road's run state: what one installation knows and builds, from
// the options read after parsing to the choices at its end. The road creates it
// at its start and passes it by reference to each step; nothing else holds it.
// The operations take its InstallState part.
#include "app/commandline.h"
#include "app/prompt.h"
#include "installer/completion.h"
#include "installer/install_hooks.h"
#include "installer/install_sequence.h"
#include "app/notification.h"
#include "operations/batch_points.h"
#include "operations/install_state.h"

namespace vd {

struct InstallRun : InstallState {
    InstallRun(const CommandLineOptions& options, InstallSettings& settings,
               SequenceHooks& sequence, WizardPages& pages, CompletionHooks& completion, FileFollowUps& followUps,
               BatchRunner& batches, NotificationRoutes& routes, Prompt& prompt)
        : InstallState(settings, followUps), options(options), sequence(sequence), pages(pages),
          completion(completion), batches(batches), routes(routes), prompt(prompt),
          automatic(options.automatic) {}
    InstallRun(const InstallRun&) = delete;
    InstallRun& operator=(const InstallRun&) = delete;

    const CommandLineOptions& options; // as parsed; /d: is not the folder in the end
    SequenceHooks& sequence;
    WizardPages& pages;
    CompletionHooks& completion;
    BatchRunner& batches;
    NotificationRoutes& routes; // lasts until the exit, which uses them
    Prompt& prompt;
    // The command line's /a until the package's mode byte decides.
    bool automatic;
    // Error boxes still show in automatic mode (a product flag).
    bool errorsShownWhenAutomatic = false;
    bool QuietErrors() const { return automatic && !errorsShownWhenAutomatic; }
    ExistingInstallFacts existing;
    SummaryChoices summary; // all false unless the summary window set them
};

} // namespace vd
