#include "ui/progress_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include "app/startup.h"
#include "core/dynfunc.h"
#include "core/process.h"
#include "core/win.h"
#include "resources/wizard_dialogs.h"
#include "ui/wizard_page.h"

namespace vd {

namespace {

constexpr int kMsgCancel = 49;

INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WizardPageMessage(window, message, wParam, lParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_QUERYENDSESSION:
        // Ending the session now would leave the removal half done.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, FALSE);
        return TRUE;
    case WM_CLOSE:
    case WM_COMMAND:
        // Cancel is not offered: the run closes the dialog itself.
        return TRUE;
    }
    return FALSE;
}

void SetItemText(HWND window, int id, const String& text) {
    SetDlgItemTextW(window, id, W(text.WStr()));
}

} // namespace

bool ProgressDialog::Open(const String& caption, const String& header1, const String& header2,
                          const String& prompt, HWND owner) {
    Close();
    LoadWizardControls();
    HWND window = CreateDialogParamW(g_instance, L"PROGRESSDLG3", owner, ProgressProc, 0);
    if (!window) return false;
    window_ = window;
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_smallIcon));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_bigIcon));
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    SetWindowTextW(window, W(caption.WStr()));
    SetItemText(window, IDC_WIZ_HEADER_LINE1, header1);
    SetItemText(window, IDC_WIZ_HEADER_LINE2, header2);
    SetItemText(window, IDC_WIZ_PROMPT, prompt);
    String cancel = texts_.Text(kMsgCancel);
    if (!cancel.IsEmpty()) SetItemText(window, IDC_WIZ_CANCEL, cancel);
    EnableWindow(GetDlgItem(window, IDC_WIZ_CANCEL), FALSE);
    SendDlgItemMessageW(window, IDC_WIZ_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));

    RECT area, r;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) && GetWindowRect(window, &r)) {
        int w = r.right - r.left, h = r.bottom - r.top;
        SetWindowPos(window, nullptr, (area.left + area.right - w) / 2,
                     (area.top + area.bottom - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    PumpPendingMessages();
    return true;
}

void ProgressDialog::ShowFile(const String& path) {
    if (!window_) return;
    SetItemText(window_, IDC_WIZ_DETAIL, path);
    PumpPendingMessages();
}

void ProgressDialog::ShowStatus(const String& text) {
    ShowFile(text);
}

void ProgressDialog::ShowPercent(int percent) {
    if (!window_) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    SendDlgItemMessageW(window_, IDC_WIZ_PROGRESS, PBM_SETPOS, percent, 0);
    PumpPendingMessages();
}

void ProgressDialog::Close() {
    if (!window_) return;
    DestroyWindow(window_);
    window_ = nullptr;
    PumpPendingMessages();
}

} // namespace vd
