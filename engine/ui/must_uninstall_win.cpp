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

struct MustUninstallTexts {
    const String* caption;
    const String* text;
    const String* removeButton;
    const String* cancelButton;
    bool programIcon;
    bool buttonIcons;
};

void SetText(HWND window, int id, const String& text) {
    if (!text.IsEmpty()) SetDlgItemTextW(window, id, W(text.WStr()));
}

// A button's text, and with icons on its picture after a space, as the pages have them.
void SetButton(HWND window, int id, const String& text, int icon, bool withIcon) {
    HWND button = GetDlgItem(window, id);
    if (!button) return;
    String shown = text;
    if (shown.IsEmpty()) {
        wchar_t own[128];
        const int n = GetWindowTextW(button, own, 128);
        shown = String(U(own), n);
    }
    if (withIcon && SetButtonIcon(button, icon, window)) shown.InsertW(0, u" ", 1);
    SetWindowTextW(button, W(shown.WStr()));
}

void Fill(HWND window, const MustUninstallTexts& t) {
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    if (t.programIcon) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_smallIcon));
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_bigIcon));
    }
    SetWindowTextW(window, W(t.caption->WStr()));
    SetText(window, IDC_WIZ_PROMPT, *t.text);
    SetButton(window, IDC_WIZ_OK, *t.removeButton, kIconOk, t.buttonIcons);
    SetButton(window, IDC_WIZ_CANCEL, *t.cancelButton, kIconCancel, t.buttonIcons);
    // Translated button texts may be longer than the template's room.
    LayOutButtonRow(window);
    CentreWizardWindow(window);
    // In automatic mode nothing stands behind it: it must not open behind other windows.
    SetForegroundWindow(window);
}

INT_PTR CALLBACK MustUninstallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Fill(window, *reinterpret_cast<const MustUninstallTexts*>(lParam));
        return TRUE;
    case WM_COMMAND:
        // Escape (IDCANCEL) answers as the second button does.
        if (LOWORD(wParam) == IDC_WIZ_OK)
            EndDialog(window, kMustUninstallRemove);
        else if (LOWORD(wParam) == IDC_WIZ_CANCEL || LOWORD(wParam) == IDCANCEL)
            EndDialog(window, kMustUninstallCancel);
        return TRUE;
    case WM_CLOSE:
        EndDialog(window, kMustUninstallCancel);
        return TRUE;
    }
    return FALSE;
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
