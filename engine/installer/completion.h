#pragma once
// The end of an installation (Windows): the restart marker, Uninstall.DAT, the
// closing batches, the web notification, the restore point, the summary or the
// error question, Install.LOG, the restart or the launches, and the exit.
#include "core/string.h"

namespace vd {

// What the summary window lets the user choose; all false unless it set them.
struct SummaryChoices {
    bool launchApp = false;
    bool launchApp2 = false;
    bool viewLog = false;
    bool launchDoc = false;
};

// The windows the wizard brings. Each hook may stay null: the summary window
// then counts as closed without OK, and a question is asked with a plain box.
struct CompletionHooks {
    // Fills `choices` (starting ticks given); false when closed without OK.
    bool (*summaryWindow)(SummaryChoices& choices) = nullptr;
    // A Yes/No question with the question icon; true for Yes.
    bool (*askYesNo)(const String& text, const String& title) = nullptr;
    // The information box of a finished installation.
    void (*inform)(const String& text, const String& title) = nullptr;
    // Closes the progress window.
    void (*closeProgressWindow)() = nullptr;
};
void SetCompletionHooks(const CompletionHooks& hooks);

// The last step of the install sequence. Ends with ExitProgram(1).
[[noreturn]] void CompleteInstallation();

// The summary or the error question, then Install.LOG. `errors`: InstallErrors
// (narrow); `existed`: an earlier installation's folder was found.
void ShowSummary(const String& errors, bool existed);
// The choices after ShowSummary.
const SummaryChoices& TheSummaryChoices();

} // namespace vd
