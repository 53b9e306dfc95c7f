// Programs to close before the files are written (the package's AutoCloseList).
#include "installer/install_sequence.h"

#include <windows.h>

#include "core/process.h"
#include "core/sysfolders.h"
#include "core/vector.h"
#include "core/win.h"
#include "installer/install_run.h"
#include "operations/auto_close.h"
#include "installer/install_sequence_text.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "package/settings_decoder.h"
#include "records/uninstall_data.h"

namespace vd {

namespace {

constexpr DWORD kSettleMs = 333;

// As long as the window is there the user is asked to close the program.
void AskWhileOpen(InstallRun& run, HWND window, const AutoCloseEntry& e) {
    const InstallSettings& s = run.settings;
    String program;
    Utf16FromCodePage(program, e.displayName.CStr(), e.displayName.Length(), kCodePage1252);
    ReplacePlaceholdersW(program, s.ProductName, s.ProductDescription, WindowsFolder());
    while (IsWindow(window)) {
        if (!run.prompt.AskRetryCancel(FilledMessage(Msg::kProgramRunning, program),
                                       Message(Msg::kGeneralTitle)))
            CancelInstallation(run);
    }
}

// The installer's texts: message 99 with the program's name, caption 65.
class InstallAsker final : public AutoCloseAsker {
  public:
    explicit InstallAsker(InstallRun& run) : run_(run) {}
    void AskUntilClosed(void* window, const AutoCloseEntry& e) override {
        AskWhileOpen(run_, static_cast<HWND>(window), e);
    }

  private:
    InstallRun& run_;
};

// Our windows keep painting while the closed programs go away.
void Settle() {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kSettleMs) {
        if (!PumpPendingMessages()) break;
        Sleep(10);
    }
}

} // namespace

void CloseListedPrograms(InstallRun& run) {
    Vector<AutoCloseEntry>& list = run.settings.AutoCloseList;
    InstallAsker asker(run);
    CloseListedWindows(list, kAutoCloseInstall, asker);
    Vector<AutoCloseEntry>& kept = run.uninstallData.autoClose;
    kept.Clear();
    for (int32_t i = 0; i < list.Count(); i++)
        if (list[i].when & kAutoCloseUninstall) kept.Append(list[i]);
    list = kept;
    Settle();
    run.pages.RaiseBackgroundWindow();
}

} // namespace vd
