// Programs to close before the removal (the AutoClose list of Uninstall.DAT),
// in two passes: first the windows to close or end, then those whose programs
// the user is asked to close.
#include <windows.h>

#include "app/exit.h"
#include "core/win.h"
#include "operations/auto_close.h"
#include "package/languages.h"
#include "package/message_fill.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

[[noreturn]] void Cancel(UninstallRun& run) {
    if (!run.automatic)
        run.prompt.Warn(Message(Msg::kRemovalCancelled), Message(Msg::kCancelledTitle));
    ExitWithOutcome(RunOutcome::Cancelled);
}

void AskWhileOpen(UninstallRun& run, HWND window, const AutoCloseEntry& e) {
    String program;
    Utf16FromCodePage(program, e.displayName.CStr(), e.displayName.Length(), kCodePage1252);
    while (IsWindow(window))
        if (!run.prompt.AskRetryCancel(FilledMessage(Msg::kCloseProgramToRemove, program),
                                       Message(Msg::kUninstallProduct)))
            Cancel(run);
}

// The uninstaller's texts: message 107 with the program's name, caption 55.
class UninstallAsker final : public AutoCloseAsker {
  public:
    explicit UninstallAsker(UninstallRun& run) : run_(run) {}
    void AskUntilClosed(void* window, const AutoCloseEntry& e) override {
        AskWhileOpen(run_, static_cast<HWND>(window), e);
    }

  private:
    UninstallRun& run_;
};

} // namespace

void CloseListedPrograms(UninstallRun& run, uint8_t pass) {
    UninstallAsker asker(run);
    CloseListedWindows(run.data.autoClose, pass, asker);
}

} // namespace vd
