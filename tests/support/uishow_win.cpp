// uishow: shows the engine's own boxes and dialogs with a made-up message table, for
// the end-to-end tests to read and press through the UI driver.
//
//   uishow box FLAGS [plain]   ShowTranslatedBox with the MB_ flags (hex); exits with
//                              the id of the button pressed. "plain": an empty table,
//                              so the system's texts stay
//   uishow prompt KIND         a TranslatedPrompt question or notice; KIND: yesno,
//                              retry, okcancel, inform, warn, error. Exits with 1 for
//                              Yes, Retry or OK, 0 for No or Cancel, 2 after a notice
//   uishow mustuninstall       the must-uninstall dialog with a long translated button;
//                              exits with its result (1001 or 1003)
//   uishow progress [still]    the progress dialog with a file and 42 %, then the
//                              question "Close the dialog?" over it; exits with 0 once
//                              Yes closed it, 1 when it could not open. "still": no
//                              question, the dialog stays until the program is ended
#include <windows.h>

#include <cwchar>

#include "app/startup.h"
#include "core/process.h"
#include "core/string.h"
#include "ui/message_box.h"
#include "ui/must_uninstall.h"
#include "ui/progress_dialog.h"

namespace {

// Texts longer than the system's, so the row has to widen, and not all ASCII.
class Texts final : public vd::MessageTexts {
  public:
    explicit Texts(bool plain = false) : plain_(plain) {}
    vd::String Text(int number) const override {
        if (plain_) return vd::String();
        switch (number) {
        case 49:
            return vd::String(u"Abbrechen");
        case 79:
            return vd::String(u"Ja, ganz sicher");
        case 80:
            return vd::String(u"Nein, lieber nicht");
        case 100:
            return vd::String(u"Erneut versuchen \u00e0 nouveau");
        }
        return vd::String();
    }

  private:
    bool plain_;
};

const vd::String kTitle(u"uishow");

int Prompt(const wchar_t* kind) {
    Texts texts;
    vd::TranslatedPrompt prompt(texts);
    vd::String text(u"Remove the shared file?");
    if (wcscmp(kind, L"yesno") == 0) return prompt.AskYesNo(text, kTitle, true) ? 1 : 0;
    if (wcscmp(kind, L"retry") == 0) return prompt.AskRetryCancel(text, kTitle) ? 1 : 0;
    if (wcscmp(kind, L"okcancel") == 0) return prompt.AskOkCancel(text, kTitle) ? 1 : 0;
    if (wcscmp(kind, L"inform") == 0)
        prompt.Inform(text, kTitle);
    else if (wcscmp(kind, L"warn") == 0)
        prompt.Warn(text, kTitle);
    else if (wcscmp(kind, L"error") == 0)
        prompt.ShowError(text);
    else
        return 64;
    return 2;
}

int Progress(bool still) {
    Texts texts;
    vd::ProgressDialog dialog(texts);
    vd::ProgressWindowSetup setup;
    setup.generalTitle = setup.pageText = vd::String(u"Uninstall");
    setup.windowTitle = vd::String(u"Veldrane Demo 1.0");
    setup.prompt = vd::String(u"Please wait while the program is removed.");
    if (!dialog.Open(setup)) return 1;
    dialog.ShowPercent(42);
    dialog.ShowFile(vd::String(u"C:\\Program Files\\Veldrane Demo\\bin\\demo-engine.dll"));
    while (still) {
        Sleep(50);
        vd::PumpPendingMessages();
    }
    vd::TranslatedPrompt prompt(texts);
    prompt.SetOwner(dialog.Window());
    while (!prompt.AskYesNo(vd::String(u"Close the dialog?"), kTitle, false)) {
    }
    dialog.Close();
    return IsWindow(dialog.Window()) ? 1 : 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    vd::g_instance = GetModuleHandleW(nullptr);
    vd::g_smallIcon =
        static_cast<HICON>(LoadImageW(vd::g_instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0));
    vd::g_bigIcon =
        static_cast<HICON>(LoadImageW(vd::g_instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    if ((argc == 3 || argc == 4) && wcscmp(argv[1], L"box") == 0) {
        Texts texts(argc == 4 && wcscmp(argv[3], L"plain") == 0);
        return vd::ShowTranslatedBox(texts, vd::String(u"Remove the shared file?"), kTitle,
                                     UINT(wcstoul(argv[2], nullptr, 16)), nullptr);
    }
    if (argc == 3 && wcscmp(argv[1], L"prompt") == 0) return Prompt(argv[2]);
    if (argc == 2 && wcscmp(argv[1], L"mustuninstall") == 0)
        return vd::ShowMustUninstallDialog(
            kTitle, vd::String(u"Die installierte Version muss zuerst entfernt werden."),
            vd::String(u"&Jetzt vollst\u00e4ndig deinstallieren"), vd::String(u"Abbrechen"), true,
            nullptr);
    if ((argc == 2 || argc == 3) && wcscmp(argv[1], L"progress") == 0)
        return Progress(argc == 3 && wcscmp(argv[2], L"still") == 0);
    return 64;
}
