#include "ui/progress_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include "app/startup.h"
#include "core/process.h"
#include "core/win.h"
#include "package/messages.h"
#include "resources/wizard_dialogs.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pictures.h"

namespace vd {

namespace {

HWND g_open = nullptr;

// 1 at the start of the area, 2 at its end, anything else centred.
int Aligned(int mode, int start, int end, int size) {
    if (mode == 1) return start;
    if (mode == 2) return end - size;
    return start + (end - start - size) / 2;
}

void Place(HWND window, uint32_t align, bool wholeScreen) {
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!wholeScreen) SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window, nullptr, Aligned(align & 3, area.left, area.right, w),
                 Aligned((align >> 3) & 3, area.top, area.bottom, h), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

HWND OpenProgressWindow() {
    return g_open;
}

INT_PTR CALLBACK ProgressDialog::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WizardPageMessage(window, message, wParam, lParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return TRUE;
    case WM_QUERYENDSESSION:
        // Ending the session now would leave the work half done.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, FALSE);
        return TRUE;
    case WM_COMMAND:
        // Cancel, Escape and the Close item all ask; the run itself closes the window.
        if (LOWORD(wParam) == IDC_WIZ_CANCEL || LOWORD(wParam) == IDCANCEL) {
            auto* self = reinterpret_cast<ProgressDialog*>(GetWindowLongPtrW(window, DWLP_USER));
            if (self) self->AskCancel();
        }
        return TRUE;
    case WM_CLOSE:
        SendMessageW(window, WM_COMMAND, IDC_WIZ_CANCEL, 0);
        return TRUE;
    }
    return FALSE;
}

void ProgressDialog::AskCancel() {
    if (!onCancel_ || !IsWindowEnabled(GetDlgItem(window_, IDC_WIZ_CANCEL))) return;
    if (ShowTranslatedBox(texts_, texts_.Text(int(Msg::kCancelInstallationQuestion)),
                          texts_.Text(int(Msg::kSetupTitle)), MB_YESNO | MB_ICONQUESTION,
                          window_) == IDYES)
        onCancel_(context_);
}

bool ProgressDialog::Open(const ProgressWindowSetup& setup) {
    Close();
    LoadWizardControls();
    HWND window =
        CreateDialogParamW(g_instance, W(PageTemplate(u"PROGRESSDLG", setup.layout).WStr()),
                           setup.owner, Proc, reinterpret_cast<LPARAM>(this));
    if (!window) return false;
    window_ = g_open = window;
    onCancel_ = setup.onCancel;
    context_ = setup.context;
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_smallIcon));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_bigIcon));
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    const bool header = setup.layout == kLayoutHeader;
    SetWindowTextW(window, W((header ? setup.generalTitle : setup.pageText).WStr()));
    if (header) {
        SetItemText(window, IDC_WIZ_HEADER_LINE1, setup.windowTitle);
        SetItemText(window, IDC_WIZ_HEADER_LINE2, setup.pageText);
    }
    SetItemText(window, IDC_WIZ_PROMPT, setup.prompt);
    // The road's own texts: the uninstaller's come from Uninstall.DAT.
    String cancel = texts_.Text(int(Msg::kCancelButton));
    const bool icon = setup.settings && setup.settings->Has(pf2::kButtonIcons);
    if (icon) cancel.InsertW(0, u" ", 1);
    if (!cancel.IsEmpty()) SetItemText(window, IDC_WIZ_CANCEL, cancel);
    if (icon) SetButtonIcon(GetDlgItem(window, IDC_WIZ_CANCEL), kIconCancel, window);
    EnableWindow(GetDlgItem(window, IDC_WIZ_CANCEL), setup.onCancel != nullptr);
    SendDlgItemMessageW(window, IDC_WIZ_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    Place(window, setup.align, setup.wholeScreen);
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
    PostMessageW(GetDlgItem(window_, IDC_WIZ_PROGRESS), PBM_SETPOS, percent, 0);
    PumpPendingMessages();
}

void ProgressDialog::Close() {
    if (!window_) return;
    HWND window = window_;
    window_ = nullptr;
    if (g_open == window) g_open = nullptr;
    DestroyWindow(window);
    PumpPendingMessages();
}

} // namespace vd
