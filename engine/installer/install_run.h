#pragma once
// The install road's run state: what one installation knows and builds, from
// the options read after parsing to the choices at its end. The road creates it
// at its start and passes it by reference to each step; nothing else holds it.
#include "app/commandline.h"
#include "app/prompt.h"
#include "installer/completion.h"
#include "installer/install_hooks.h"
#include "installer/install_sequence.h"

namespace vd {

struct InstallRun {
    InstallRun(const CommandLineOptions& options, SequenceHooks& sequence,
               CompletionHooks& completion, Prompt& prompt)
        : options(options), sequence(sequence), completion(completion), prompt(prompt) {}
    InstallRun(const InstallRun&) = delete;
    InstallRun& operator=(const InstallRun&) = delete;

    const CommandLineOptions& options; // as parsed
    SequenceHooks& sequence;
    CompletionHooks& completion;
    Prompt& prompt;
    ExistingInstallFacts existing;
    SummaryChoices summary; // all false unless the summary window set them
};

} // namespace vd
