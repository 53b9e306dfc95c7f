// The end of an installation: restart, closing window, summary choices and
// launches.
#include <gtest/gtest.h>

#include "installer/completion_rules.h"

using vd::InstallSettings;
using vd::String;
namespace pf = vd::pf;
namespace pf2 = vd::pf2;

namespace {

// Six rows cover the rule: without a pending restart the other two inputs change nothing, and with
// one the program restarts by itself only in automatic mode with the ask flag off. Outside
// automatic mode that flag plays no part.
TEST(DecideRestart, PendingRestartAsksOrRestartsByMode) {
    struct Case {
        bool pending, automatic, askInAutomatic;
        vd::RestartChoice choice;
    };
    using vd::RestartChoice;
    const Case cases[] = {
        {false, false, false, RestartChoice::None},  {false, true, true, RestartChoice::None},
        {true, false, false, RestartChoice::Ask},    {true, false, true, RestartChoice::Ask},
        {true, true, false, RestartChoice::Restart}, {true, true, true, RestartChoice::Ask},
    };
    for (const Case& c : cases) {
        InstallSettings s;
        s.Set(pf::kRestartNeeded, c.pending);
        s.Set(pf::kAskRestartInAutomaticMode, c.askInAutomatic);
        EXPECT_EQ(vd::DecideRestart(s, c.automatic), c.choice)
            << c.pending << c.automatic << c.askInAutomatic;
    }
}

// Mixes two kinds of input: errorsEmpty and automatic become arguments of PlanSummary, while the
// other flags and launchApp are stored in the settings first.
struct SummaryCase {
    const char* name;
    bool errorsEmpty, automatic, noSummary, keepLog, offerLog, restart;
    const char* launchApp;
    vd::SummaryForm form;
    // PlanSummary may also clear the log offer in the settings it is given, so the flag is
    // expected separately from the returned form.
    bool offerLogAfter;
};

TEST(PlanSummary, Table) {
    using vd::SummaryForm;
    // The row pairs show the order of the decisions. A log offer without a kept log is withdrawn,
    // and with no program left to open the plain box remains. The last three rows have the same
    // unkept log, yet their offer survives, because errors, automatic mode and an unwanted summary
    // are settled as Nothing before the offer is touched.
    const SummaryCase cases[] = {
        {"nothing to offer", true, false, false, true, false, false, "", SummaryForm::InfoBox,
         false},
        {"a program to open", true, false, false, true, false, false, "app.exe",
         SummaryForm::SummaryWindow, false},
        {"the log alone", true, false, false, true, true, false, "", SummaryForm::SummaryWindow,
         true},
        {"log offer without a kept log", true, false, false, false, true, false, "",
         SummaryForm::InfoBox, false},
        {"restart pending", true, false, false, true, true, true, "app.exe", SummaryForm::InfoBox,
         true},
        {"errors", false, false, false, false, true, false, "app.exe", SummaryForm::Nothing, true},
        {"automatic", true, true, false, false, true, false, "app.exe", SummaryForm::Nothing, true},
        {"no summary wanted", true, false, true, false, true, false, "app.exe",
         SummaryForm::Nothing, true},
    };
    for (const SummaryCase& c : cases) {
        InstallSettings s;
        s.Set(pf::kNoSummary, c.noSummary);
        s.Set(pf::kAlwaysWriteLog, c.keepLog);
        s.Set(pf::kOfferViewLog, c.offerLog);
        s.Set(pf::kRestartNeeded, c.restart);
        s.LaunchApp = String(c.launchApp);
        // Must run before the next check, which reads what this call left in the settings.
        EXPECT_EQ(vd::PlanSummary(s, c.errorsEmpty, c.automatic), c.form) << c.name;
        EXPECT_EQ(s.Has(pf::kOfferViewLog), c.offerLogAfter) << c.name;
    }
}

TEST(SummaryChoices, TicksOnlyWhatIsOffered) {
    InstallSettings s;
    // All three ticks are on while only LaunchApp2 names something to start, so a choice that
    // comes out true depends on both the tick and the target.
    s.ProductFlags2 =
        pf2::kLaunchAppTicked.mask | pf2::kLaunchApp2Ticked.mask | pf2::kLaunchDocTicked.mask;
    s.Set(pf::kOfferViewLog, true);
    s.LaunchApp2 = String("run.exe");
    vd::SummaryChoices c = vd::InitialChoices(s);
    EXPECT_FALSE(c.launchApp); // ticked, but there is no program to open
    EXPECT_TRUE(c.launchApp2);
    EXPECT_FALSE(c.launchDoc);
    EXPECT_FALSE(c.viewLog); // offered, never ticked at first
    vd::SummaryOffer offer = vd::OfferedChoices(s);
    EXPECT_TRUE(offer.viewLog && offer.launchApp2);
    EXPECT_FALSE(offer.launchApp || offer.launchDoc);
}

// The second argument is true for an installation without errors. A failed one writes its log
// whatever the flag says, and a good one only when the log is to be kept.
TEST(WritesInstallLog, KeptOrAfterFailure) {
    InstallSettings s;
    EXPECT_FALSE(vd::WritesInstallLog(s, true));
    EXPECT_TRUE(vd::WritesInstallLog(s, false));
    s.Set(pf::kAlwaysWriteLog, true);
    EXPECT_TRUE(vd::WritesInstallLog(s, true));
}

TEST(PlanLaunches, RestartAndErrorsStartNothing) {
    vd::SummaryChoices all;
    // With everything ticked, a false in a plan can only come from the three arguments before the
    // choices: a restart, a result without errors, and something to run afterwards.
    all.launchApp = all.launchApp2 = all.viewLog = all.launchDoc = true;
    vd::LaunchPlan clean = vd::PlanLaunches(false, true, true, all);
    EXPECT_TRUE(clean.runAfter && clean.launchApp && clean.launchApp2 && clean.viewLog &&
                clean.launchDoc);
    for (auto plan :
         {vd::PlanLaunches(true, true, true, all), vd::PlanLaunches(false, false, true, all)})
        EXPECT_FALSE(plan.runAfter || plan.launchApp || plan.launchApp2 || plan.viewLog ||
                     plan.launchDoc);
    // runAfter has no tick of its own here; the third argument alone turns it off.
    EXPECT_FALSE(vd::PlanLaunches(false, true, false, all).runAfter);
}

} // namespace
