// The licence and read-me pages: a document in a read-only box, rich text in a
// rich-edit box, everything else as plain text in the template's own box.
#include <windows.h>
#include <richedit.h>

#include "core/dynfunc.h"
#include "core/win.h"
#include "resources/wizard_dialogs.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pages.h"

namespace vd {

namespace {

constexpr UINT_PTR kFocusTimer = 1, kCaretTimer = 2;
constexpr int kCodePage = kCodePage1252; // the package's narrow texts

struct DocumentContext {
    const String* document;
    PageLook look;
    HWND rich = nullptr;
};

bool Begins(const uint8_t* p, int32_t n, const char* prefix, int32_t len) {
    return n >= len && memcmp(p, prefix, len) == 0;
}

struct Stream {
    const uint8_t* at;
    int32_t left;
};

DWORD CALLBACK StreamIn(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
    auto* s = reinterpret_cast<Stream*>(cookie);
    LONG n = s->left < size ? s->left : size;
    memcpy(buffer, s->at, n);
    s->at += n;
    s->left -= n;
    *done = n;
    return 0;
}

void SetNarrow(HWND box, const char* text) {
    SetWindowTextA(box, text);
}

void SetUtf16(HWND box, const String& text) {
    if (SetWindowTextW(box, W(text.WStr()))) return;
    String narrow;
    CodePageFromUtf16(narrow, text.WStr(), text.LengthW(), kCodePage, "?");
    SetNarrow(box, narrow.CStr());
}

// The rich-text box takes the template box's place, rectangle and style.
HWND ShowRichText(HWND page, HWND box, const uint8_t* rtf, int32_t n) {
    if (!LoadSystemLibrary("riched20.dll")) return nullptr;
    RECT r;
    GetWindowRect(box, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    HWND rich = CreateWindowExW(0, L"RichEdit20W", L"",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP |
                                    ES_READONLY | ES_MULTILINE,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, page, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!rich) return nullptr;
    // The visible box answers to the box's id.
    SetWindowLongPtrW(box, GWLP_ID, 0);
    SetWindowLongPtrW(rich, GWLP_ID, IDC_WIZ_TEXT);
    ShowWindow(box, SW_HIDE);
    SendMessageW(rich, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), 0);
    SendMessageW(rich, EM_AUTOURLDETECT, TRUE, 0);
    SendMessageW(rich, EM_SETEVENTMASK, 0, ENM_LINK);
    SendMessageW(rich, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    RECT unit = {0, 0, 0, 8};
    MapDialogRect(page, &unit);
    SendMessageW(rich, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(unit.bottom / 2, unit.bottom / 2));
    Stream s = {rtf, n};
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&s), 0, StreamIn};
    SendMessageW(rich, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
    return rich;
}

void ShowPlainText(HWND box, const uint8_t* p, int32_t n) {
    String text;
    if (Begins(p, n, "\xFF\xFE", 2) || Begins(p, n, "\xFE\xFF", 2)) {
        Utf16FromCodePage(text, p + 2, (n - 2) & ~1,
                          p[0] == 0xFF ? kCodePageUtf16LE : kCodePageUtf16BE);
        SetUtf16(box, text);
        return;
    }
    if (Begins(p, n, "\xEF\xBB\xBF", 3) && Utf16FromCodePage(text, p + 3, n - 3, kCodePageUtf8)) {
        SetUtf16(box, text);
        return;
    }
    if (Utf16FromCodePage(text, p, n, kCodePage) && SetWindowTextW(box, W(text.WStr()))) return;
    String bytes(reinterpret_cast<const char*>(p), n);
    SetNarrow(box, bytes.CStr());
}

// Inward by 0.4 horizontal and 0.5 vertical base units (left, top) and 0.4 and
// 0.2 (right, bottom), so the text does not touch the frame.
void InsetBox(HWND page, HWND box) {
    RECT unit = {4, 8, 0, 0}, r;
    MapDialogRect(page, &unit);
    GetWindowRect(box, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    const int h = unit.left, v = unit.top;
    r.left += h * 2 / 5;
    r.top += v / 2;
    r.right -= h * 2 / 5;
    r.bottom -= v / 5;
    SetWindowPos(box, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitDocument(HWND page, DocumentContext& c) {
    InitWizardPage(page, c.look);
    HWND box = GetDlgItem(page, IDC_WIZ_TEXT);
    const uint8_t* p = c.document->Bytes();
    int32_t n = c.document->Length();
    if (Begins(p, n, "\xEF\xBB\xBF{\\rtf", 8)) p += 3, n -= 3;
    if (Begins(p, n, "{\\rtf", 5)) c.rich = ShowRichText(page, box, p, n);
    if (!c.rich) ShowPlainText(box, c.document->Bytes(), c.document->Length());
    InsetBox(page, box);
    if (!c.rich) return;
    SetTimer(page, kFocusTimer, 250, nullptr);
    SetTimer(page, kCaretTimer, 100, nullptr);
}

void OpenLink(HWND rich, const ENLINK& link) {
    if (link.msg != WM_LBUTTONUP) return;
    const LONG n = link.chrg.cpMax - link.chrg.cpMin;
    if (n <= 0 || n > 2048) return;
    String url;
    url.SetLengthW(n + 1);
    TEXTRANGEW range = {link.chrg, W(url.DataW())};
    SendMessageW(rich, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    OpenWebAddress(url.WStr(), SW_SHOW);
}

INT_PTR CALLBACK DocumentProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WizardPageMessage(page, message, wParam, lParam)) return TRUE;
    if (OkCancelPageMessage(page, message, wParam)) return TRUE;
    auto* c = reinterpret_cast<DocumentContext*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(page, DWLP_USER, lParam);
        InitDocument(page, *reinterpret_cast<DocumentContext*>(lParam));
        // Focus on the text box would select the whole document.
        SetFocus(GetDlgItem(page, IDC_WIZ_OK));
        return FALSE;
    case WM_CTLCOLORSTATIC:
        // The read-only box would be grey; documents read better black on white.
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != IDC_WIZ_TEXT) return FALSE;
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_TIMER:
        if (!c || !c->rich) return TRUE;
        if (wParam == kFocusTimer) {
            KillTimer(page, kFocusTimer);
            SetFocus(c->rich);
        }
        HideCaret(c->rich);
        return TRUE;
    case WM_ACTIVATE:
        if (c && c->rich) SendMessageW(c->rich, EM_SETSEL, 0, 0);
        return FALSE;
    case WM_NOTIFY: {
        const auto* link = reinterpret_cast<const ENLINK*>(lParam);
        if (c && c->rich && link->nmhdr.hwndFrom == c->rich && link->nmhdr.code == EN_LINK)
            OpenLink(c->rich, *link);
        return TRUE;
    }
    case WM_DESTROY:
        KillTimer(page, kFocusTimer);
        KillTimer(page, kCaretTimer);
        return FALSE;
    }
    return FALSE;
}

} // namespace

bool DocumentPage(const InstallSettings& s, const String& document, bool readme) {
    const int32_t layout = readme ? s.Styles.readme : s.Styles.license;
    DocumentContext c = {
        &document,
        {&s, layout, readme ? 50 : 44, readme ? 51 : 47, readme ? 48 : 45, readme ? 49 : 46, 0}};
    const String name = PageTemplate(readme ? u"READMEDLG" : u"LICENSEDLG", layout);
    return RunWizardPage(name, DocumentProc, &c) == IDC_WIZ_OK;
}

} // namespace vd
