#include "ui/message_box.h"

#include <windows.h>

#include "app/error_box.h"
#include "app/startup.h"
#include "core/win.h"
#include "package/languages.h"
#include "package/messages.h"
#include "ui/background_window.h"
#include "ui/progress_dialog.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pictures.h"

namespace vd {

namespace {

constexpr int kMaxRowButtons = 8;

// The box being shown on this thread. A hook has no context of its own; the box
// is modal, so there is one at a time, and the hook removes itself on its first
// activation.
struct PendingBox {
    const MessageTexts* texts;
    UINT buttons; // MB_TYPEMASK of the flags
    HHOOK hook;
    bool programIcon;
};
PendingBox* g_pending = nullptr;
bool g_boxIcons = false;

// The icon of a box's button: OK and Yes, No and Cancel, Retry; 0 for none.
int ButtonIcon(int id) {
    switch (id) {
    case IDOK:
    case IDYES:
        return kIconOk;
    case IDNO:
    case IDCANCEL:
        return kIconCancel;
    case IDRETRY:
        return kIconRetry;
    }
    return 0;
}

int ButtonMessage(int id, UINT buttons) {
    switch (id) {
    case IDYES:
        return int(Msg::kYesButton);
    case IDNO:
        return int(Msg::kNoButton);
    case IDRETRY:
        return int(Msg::kRetryButton);
    case IDCANCEL:
        // An OK-only box may give its one button the Cancel id (Escape closes it).
        return buttons == MB_OK ? 0 : int(Msg::kCancelButton);
    }
    return 0;
}

struct RowButton {
    HWND button;
    RECT rect; // client coordinates of the window
};
struct Row {
    HWND window;
    int count;
    RowButton item[kMaxRowButtons]; // left to right
};

// The box itself is not shown yet when it activates: the buttons' own style says
// which of them it uses. Push buttons answer the dialog-code query as default or
// non-default buttons.
BOOL CALLBACK CollectButton(HWND h, LPARAM param) {
    Row& row = *reinterpret_cast<Row*>(param);
    if (row.count == kMaxRowButtons || !(GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) ||
        !(SendMessageW(h, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return TRUE;
    RowButton b = {h, {}};
    GetWindowRect(h, &b.rect);
    MapWindowPoints(nullptr, row.window, reinterpret_cast<POINT*>(&b.rect), 2);
    int i = row.count++;
    for (; i > 0 && row.item[i - 1].rect.left > b.rect.left; --i)
        row.item[i] = row.item[i - 1];
    row.item[i] = b;
    return TRUE;
}

int TextWidth(HWND button) {
    wchar_t text[128];
    int len = GetWindowTextW(button, text, 128);
    HDC dc = GetDC(button);
    if (!dc) return 0;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text, len, &size);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    return size.cx;
}

// The box's own window procedure while it waits to be shown: the buttons have
// their final places only then (the system may place them after activation).
WNDPROC g_boxProc = nullptr;

LRESULT CALLBACK FirstShow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = g_boxProc;
    LRESULT result = CallWindowProcW(proc, window, message, wParam, lParam);
    if (message == WM_SHOWWINDOW && wParam) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        g_boxProc = nullptr;
        LayOutButtonRow(window);
        CentreWizardWindow(window);
    }
    return result;
}

// Translates the buttons of a message box as it activates; the row is laid out
// when it is first shown.
LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
    PendingBox* box = g_pending;
    if (!box) return CallNextHookEx(nullptr, code, wParam, lParam);
    HHOOK hook = box->hook;
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        g_pending = nullptr;
        UnhookWindowsHookEx(hook);
        if (box->programIcon) {
            SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_smallIcon));
            EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
        }
        for (int id = IDOK; id <= IDNO; ++id) {
            const int number = ButtonMessage(id, box->buttons);
            SetIconButton(GetDlgItem(window, id), number ? box->texts->Text(number) : String(),
                          ButtonIcon(id), g_boxIcons, window);
        }
        if (IsWindowVisible(window)) {
            LayOutButtonRow(window);
            CentreWizardWindow(window);
        } else {
            g_boxProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FirstShow)));
        }
        return 0;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

} // namespace

void SetBoxButtonIcons(bool on) {
    g_boxIcons = on;
}

void LayOutButtonRow(HWND window) {
    Row row;
    row.window = window;
    row.count = 0;
    EnumChildWindows(window, CollectButton, reinterpret_cast<LPARAM>(&row));
    const int n = row.count;
    if (n == 0) return;

    RECT unit = {4, 8, 0, 0};
    MapDialogRect(window, &unit);
    const int base = unit.left > 0 ? unit.left : 6;
    const int padding = 2 * (base + GetSystemMetrics(SM_CXDLGFRAME));
    // Widen what the translated texts need, keeping order and gaps.
    int shift = 0;
    for (int i = 0; i < n; ++i) {
        RECT& r = row.item[i].rect;
        int need = TextWidth(row.item[i].button) + ButtonIconWidth(row.item[i].button) + padding,
            width = r.right - r.left;
        r.left += shift;
        if (need > width) shift += need - width;
        r.right += shift;
    }
    // A row wider than the window widens the window first, as far as the work area
    // allows, so the texts are not cut.
    RECT client, frame, area;
    GetClientRect(window, &client);
    int need = row.item[n - 1].rect.right - row.item[0].rect.left + 2 * base - client.right;
    if (need > 0 && GetWindowRect(window, &frame) &&
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        int w = frame.right - frame.left + need;
        if (w > area.right - area.left) w = area.right - area.left;
        SetWindowPos(window, nullptr, 0, 0, w, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(window, &client);
    }
    // The last button ends one base unit before the right edge; what then
    // overflows the left edge comes out of the widths in equal whole shares.
    int offset = client.right - base - row.item[n - 1].rect.right;
    int overflow = base - row.item[0].rect.left - offset;
    if (overflow < 0) overflow = 0;
    int moved = 0;
    for (int i = 0; i < n; ++i) {
        const RECT& r = row.item[i].rect;
        int left = r.left + offset + overflow - moved;
        moved += overflow * (i + 1) / n - overflow * i / n;
        int right = r.right + offset + overflow - moved;
        SetWindowPos(row.item[i].button, nullptr, left, r.top, right - left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int ShowTranslatedBox(const MessageTexts& texts, const String& text, const String& caption,
                      UINT flags, HWND owner, bool programIcon) {
    PendingBox box = {&texts, flags & MB_TYPEMASK, nullptr, programIcon};
    if (!g_pending) {
        box.hook = SetWindowsHookExW(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
        if (box.hook) g_pending = &box;
    }
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512))); // IDC_ARROW
    // Without an owner of its own the box stands over the background window, which
    // would otherwise cover it.
    if (!owner) owner = BackgroundWindow();
    int answer = MessageBoxW(owner, W(text.WStr()), W(caption.WStr()), flags);
    if (g_pending == &box) { // never activated
        g_pending = nullptr;
        UnhookWindowsHookEx(box.hook);
    }
    return answer;
}

String LoadedMessages::Text(int number) const {
    return Message(number);
}

HWND TranslatedPrompt::Owner() const {
    if (owner_) return owner_;
    if (HWND progress = OpenProgressWindow()) return progress;
    return BackgroundWindow();
}

bool TranslatedPrompt::AskYesNo(const String& text, const String& title, bool front) {
    return ShowTranslatedBox(texts_, text, title,
                             MB_YESNO | MB_ICONQUESTION | (front ? MB_SETFOREGROUND : 0),
                             Owner()) == IDYES;
}

bool TranslatedPrompt::AskRetryCancel(const String& text, const String& title) {
    return ShowTranslatedBox(texts_, text, title, MB_RETRYCANCEL | MB_ICONEXCLAMATION, Owner()) ==
           IDRETRY;
}

bool TranslatedPrompt::AskOkCancel(const String& text, const String& title) {
    return ShowTranslatedBox(texts_, text, title, MB_OKCANCEL | MB_ICONQUESTION, owner_) == IDOK;
}

void TranslatedPrompt::Inform(const String& text, const String& title) {
    ShowTranslatedBox(texts_, text, title, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND, Owner());
}

void TranslatedPrompt::Warn(const String& text, const String& title) {
    ShowTranslatedBox(texts_, text, title, MB_OK | MB_ICONEXCLAMATION, Owner());
}

void TranslatedPrompt::ShowError(const String& text) {
    const char16_t* p = text.WStr();
    while (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n')
        ++p;
    if (!*p) return;
    String caption = texts_.Text(int(Msg::kError));
    if (caption.IsEmpty()) caption = ErrorCaption();
    ShowTranslatedBox(texts_, text, caption, MB_OK | MB_ICONERROR, Owner());
}

} // namespace vd
