#include "ui/must_uninstall.h"

#include "app/startup.h"
#include "core/win.h"
#include "resources/wizard_dialogs.h"
#include "ui/background_window.h"
#include "ui/message_box.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pictures.h"

namespace vd {

namespace {

static_assert(kMustUninstallRemove == IDC_WIZ_OK && kMustUninstallCancel == IDC_WIZ_CANCEL,
              "the dialog's answers are its buttons' ids");

struct MustUninstallTexts {
    const String* caption;
    const String* text;
    const String* removeButton;
    const String* cancelButton;
    bool programIcon;
    bool buttonIcons;
};

void Fill(HWND window, const MustUninstallTexts& t) {
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    if (t.programIcon) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_smallIcon));
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_bigIcon));
    }
    SetWindowTextW(window, W(t.caption->WStr()));
    if (!t.text->IsEmpty()) SetItemText(window, IDC_WIZ_PROMPT, *t.text);
    SetIconButton(GetDlgItem(window, IDC_WIZ_OK), *t.removeButton, kIconOk, t.buttonIcons,
                  window);
    SetIconButton(GetDlgItem(window, IDC_WIZ_CANCEL), *t.cancelButton, kIconCancel,
                  t.buttonIcons, window);
    // Translated button texts may be longer than the template's room.
    LayOutButtonRow(window);
    CentreWizardWindow(window);
    // In automatic mode nothing stands behind it: it must not open behind other windows.
    SetForegroundWindow(window);
}

INT_PTR CALLBACK MustUninstallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        Fill(window, *reinterpret_cast<const MustUninstallTexts*>(lParam));
        return TRUE;
    }
    // Its answers are the buttons' ids: Escape and Close answer as the second one does.
    return OkCancelPageMessage(window, message, wParam);
}

} // namespace

int ShowMustUninstallDialog(const String& caption, const String& text, const String& removeButton,
                            const String& cancelButton, bool programIcon, bool buttonIcons,
                            HWND owner) {
    MustUninstallTexts t = {&caption, &text, &removeButton, &cancelButton, programIcon,
                            buttonIcons};
    if (!owner) owner = BackgroundWindow();
    const INT_PTR answer = DialogBoxParamW(g_instance, L"MUSTUNINSTALL", owner, MustUninstallProc,
                                           reinterpret_cast<LPARAM>(&t));
    return answer == kMustUninstallRemove ? kMustUninstallRemove : kMustUninstallCancel;
}

} // namespace vd
