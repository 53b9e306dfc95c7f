// The exit codes of a run's outcome, in both forms, and the outcome of a finished
// installation.
#include <gtest/gtest.h>

#include "app/exit_codes.h"
#include "installer/completion_rules.h"

using vd::RunOutcome;

namespace {

TEST(ExitCodeFor, DetailedAndClassicForms) {
    const struct {
        RunOutcome outcome;
        int detailed;
    } cases[] = {
        {RunOutcome::Succeeded, 0},         {RunOutcome::SucceededRestartNeeded, 3010},
        {RunOutcome::Cancelled, 1602},      {RunOutcome::Failed, 1603},
        {RunOutcome::AnotherRunning, 1618},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vd::ExitCodeFor(c.outcome, true), c.detailed) << int(c.outcome);
        // Packages built before the detailed form rely on 1 for every end.
        EXPECT_EQ(vd::ExitCodeFor(c.outcome, false), 1) << int(c.outcome);
        // The uninstaller speaks the same detailed form; its classic one is 0 but for a no.
        EXPECT_EQ(vd::UninstallExitCodeFor(c.outcome, true), c.detailed) << int(c.outcome);
        EXPECT_EQ(vd::UninstallExitCodeFor(c.outcome, false),
                  c.outcome == RunOutcome::Cancelled ? 1 : 0)
            << int(c.outcome);
    }
}

TEST(CompletionOutcome, ErrorsWinOverTheRestart) {
    EXPECT_EQ(vd::CompletionOutcome(true, false), RunOutcome::Succeeded);
    EXPECT_EQ(vd::CompletionOutcome(true, true), RunOutcome::SucceededRestartNeeded);
    EXPECT_EQ(vd::CompletionOutcome(false, false), RunOutcome::Failed);
    EXPECT_EQ(vd::CompletionOutcome(false, true), RunOutcome::Failed);
}

} // namespace
