#include "ui/must_uninstall.h"

#include "app/startup.h"
#include "core/win.h"
#include "resources/wizard_dialogs.h"
#include "ui/message_box.h"

namespace vd {

namespace {

struct MustUninstallTexts {
    const String* caption;
    const String* text;
    const String* removeButton;
    const String* cancelButton;
    bool icons;
};

void SetText(HWND window, int id, const String& text) {
    if (!text.IsEmpty()) SetDlgItemTextW(window, id, W(text.WStr()));
}

void Centre(HWND window) {
    RECT area, r;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) || !GetWindowRect(window, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window, nullptr, (area.left + area.right - w) / 2,
                 (area.top + area.bottom - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void Fill(HWND window, const MustUninstallTexts& t) {
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    if (t.icons) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_smallIcon));
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_bigIcon));
    }
    SetWindowTextW(window, W(t.caption->WStr()));
    SetText(window, IDC_WIZ_PROMPT, *t.text);
    SetText(window, IDC_WIZ_OK, *t.removeButton);
    SetText(window, IDC_WIZ_CANCEL, *t.cancelButton);
    // Translated button texts may be longer than the template's room.
    LayOutButtonRow(window);
    Centre(window);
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
                            const String& cancelButton, bool icons, HWND owner) {
    MustUninstallTexts t = {&caption, &text, &removeButton, &cancelButton, icons};
    const INT_PTR answer = DialogBoxParamW(g_instance, L"MUSTUNINSTALL", owner, MustUninstallProc,
                                           reinterpret_cast<LPARAM>(&t));
    return answer == kMustUninstallRemove ? kMustUninstallRemove : kMustUninstallCancel;
}

} // namespace vd
