#include "ui/message_box.h"

#include <windows.h>

#include "app/error_box.h"
#include "core/win.h"

namespace vd {

namespace {

constexpr int kMsgErrorCaption = 21;
constexpr int kMaxRowButtons = 8;

// The box being shown on this thread. A hook has no context of its own; the box
// is modal, so there is one at a time, and the hook removes itself on its first
// activation.
struct PendingBox {
    const MessageTexts* texts;
    UINT buttons; // MB_TYPEMASK of the flags
    HHOOK hook;
};
PendingBox* g_pending = nullptr;

int ButtonMessage(int id, UINT buttons) {
    switch (id) {
    case IDYES:
        return kMsgButtonYes;
    case IDNO:
        return kMsgButtonNo;
    case IDRETRY:
        return kMsgButtonRetry;
    case IDCANCEL:
        // An OK-only box may give its one button the Cancel id (Escape closes it).
        return buttons == MB_OK ? 0 : kMsgButtonCancel;
    }
    return 0;
}

void CentreInWorkArea(HWND window) {
    RECT area, r;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) || !GetWindowRect(window, &r)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window, nullptr, (area.left + area.right - w) / 2,
                 (area.top + area.bottom - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The box itself is not shown yet when it activates: the buttons' own style says
// which of them it uses.
bool IsPushButton(HWND h) {
    wchar_t cls[16];
    LONG style = GetWindowLongW(h, GWL_STYLE);
    if (!(style & WS_VISIBLE) || !GetClassNameW(h, cls, 16) || lstrcmpiW(cls, L"Button") != 0)
        return false;
    return (style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

struct Row {
    HWND button[kMaxRowButtons];
    RECT rect[kMaxRowButtons]; // client coordinates of the window
    int count;
};

BOOL CALLBACK CollectButton(HWND h, LPARAM param) {
    Row& row = *reinterpret_cast<Row*>(param);
    if (row.count < kMaxRowButtons && IsPushButton(h)) row.button[row.count++] = h;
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
        CentreInWorkArea(window);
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
        for (int id = IDOK; id <= IDNO; ++id) {
            HWND button = GetDlgItem(window, id);
            int number = ButtonMessage(id, box->buttons);
            if (!button || !number) continue;
            String text = box->texts->Text(number);
            if (!text.IsEmpty()) SetWindowTextW(button, W(text.WStr()));
        }
        if (IsWindowVisible(window)) {
            LayOutButtonRow(window);
            CentreInWorkArea(window);
        } else {
            g_boxProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FirstShow)));
        }
        return 0;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

} // namespace

void LayOutButtonRow(HWND window) {
    Row row;
    row.count = 0;
    EnumChildWindows(window, CollectButton, reinterpret_cast<LPARAM>(&row));
    if (row.count == 0) return;
    for (int i = 0; i < row.count; ++i) {
        GetWindowRect(row.button[i], &row.rect[i]);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&row.rect[i]), 2);
    }
    // Left to right (a handful of buttons: insertion sort).
    for (int i = 1; i < row.count; ++i)
        for (int j = i; j > 0 && row.rect[j].left < row.rect[j - 1].left; --j) {
            RECT r = row.rect[j];
            row.rect[j] = row.rect[j - 1];
            row.rect[j - 1] = r;
            HWND h = row.button[j];
            row.button[j] = row.button[j - 1];
            row.button[j - 1] = h;
        }

    RECT unit = {4, 8, 0, 0};
    MapDialogRect(window, &unit);
    const int base = unit.left > 0 ? unit.left : 6;
    const int padding = 2 * (base + GetSystemMetrics(SM_CXDLGFRAME));
    // Widen what the translated texts need, keeping order and gaps.
    int shift = 0;
    for (int i = 0; i < row.count; ++i) {
        RECT& r = row.rect[i];
        int need = TextWidth(row.button[i]) + padding;
        int grow = need > r.right - r.left ? need - (r.right - r.left) : 0;
        r.left += shift;
        shift += grow;
        r.right += shift;
    }
    // A row wider than the window widens the window first, as far as the work area
    // allows, so the texts are not cut.
    RECT client, frame, area;
    GetClientRect(window, &client);
    int need = row.rect[row.count - 1].right - row.rect[0].left + 2 * base - client.right;
    if (need > 0 && GetWindowRect(window, &frame) &&
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        int w = frame.right - frame.left;
        int grown = w + need < area.right - area.left ? w + need : area.right - area.left;
        if (grown > w) {
            SetWindowPos(window, nullptr, 0, 0, grown, frame.bottom - frame.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            GetClientRect(window, &client);
        }
    }
    // The last button ends one base unit before the right edge.
    int offset = client.right - base - row.rect[row.count - 1].right;
    for (int i = 0; i < row.count; ++i) {
        row.rect[i].left += offset;
        row.rect[i].right += offset;
    }
    // Too wide: the overflow comes back out of the widths in equal whole shares.
    int overflow = base - row.rect[0].left;
    if (overflow > 0) {
        int moved = 0;
        for (int i = 0; i < row.count; ++i) {
            int share = overflow * (i + 1) / row.count - overflow * i / row.count;
            row.rect[i].left += overflow - moved;
            moved += share;
            row.rect[i].right += overflow - moved;
        }
    }
    for (int i = 0; i < row.count; ++i) {
        const RECT& r = row.rect[i];
        SetWindowPos(row.button[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int ShowTranslatedBox(const MessageTexts& texts, const String& text, const String& caption,
                      UINT flags, HWND owner) {
    PendingBox box = {&texts, flags & MB_TYPEMASK, nullptr};
    if (!g_pending) {
        box.hook = SetWindowsHookExW(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
        if (box.hook) g_pending = &box;
    }
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512))); // IDC_ARROW
    int answer = MessageBoxW(owner, W(text.WStr()), W(caption.WStr()), flags);
    if (g_pending == &box) { // never activated
        g_pending = nullptr;
        UnhookWindowsHookEx(box.hook);
    }
    return answer;
}

bool TranslatedPrompt::AskYesNo(const String& text, const String& title, bool front) {
    return ShowTranslatedBox(texts_, text, title,
                             MB_YESNO | MB_ICONQUESTION | (front ? MB_SETFOREGROUND : 0),
                             owner_) == IDYES;
}

bool TranslatedPrompt::AskRetryCancel(const String& text, const String& title) {
    return ShowTranslatedBox(texts_, text, title, MB_RETRYCANCEL | MB_ICONEXCLAMATION, owner_) ==
           IDRETRY;
}

void TranslatedPrompt::Inform(const String& text, const String& title) {
    ShowTranslatedBox(texts_, text, title, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND, owner_);
}

void TranslatedPrompt::Warn(const String& text, const String& title) {
    ShowTranslatedBox(texts_, text, title, MB_OK | MB_ICONEXCLAMATION, owner_);
}

void TranslatedPrompt::ShowError(const String& text) {
    const char16_t* p = text.WStr();
    while (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n')
        ++p;
    if (!*p) return;
    String caption = texts_.Text(kMsgErrorCaption);
    if (caption.IsEmpty()) caption = ErrorCaption();
    ShowTranslatedBox(texts_, text, caption, MB_OK | MB_ICONERROR, owner_);
}

} // namespace vd
