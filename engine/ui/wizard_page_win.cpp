#include "ui/wizard_page.h"

#include <windows.h>
#include <commctrl.h>

#include "app/startup.h"
#include "core/dynfunc.h"
#include "core/win.h"
#include "package/languages.h"
#include "resources/wizard_dialogs.h"
#include "ui/background_window.h"
#include "ui/wizard_pictures.h"

namespace vd {

namespace {

// The header lines stand on the band's picture: each paints the part of it
// that lies under it, then its text.
void DrawHeaderLine(HWND page, const DRAWITEMSTRUCT& item) {
    HWND band = GetDlgItem(page, IDC_WIZ_HEADER_BAND);
    RECT at = item.rcItem;
    MapWindowPoints(item.hwndItem, band, reinterpret_cast<POINT*>(&at), 2);
    POINT old;
    SetViewportOrgEx(item.hDC, -at.left, -at.top, &old);
    if (!WizardPicture(kPictureHeader)) {
        RECT r;
        GetClientRect(band, &r);
        FillRect(item.hDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    PaintWizardPicture(band, item.hDC, kPictureHeader);
    SetViewportOrgEx(item.hDC, old.x, old.y, nullptr);
    wchar_t text[256];
    int len = GetWindowTextW(item.hwndItem, text, 256);
    HGDIOBJ font =
        SelectObject(item.hDC, reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0)));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    RECT r = item.rcItem;
    DrawTextW(item.hDC, text, len, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(item.hDC, font);
}

void DrawPageItem(HWND page, const DRAWITEMSTRUCT& item) {
    switch (item.CtlID) {
    case IDC_WIZ_SIDE_PICTURE:
        PaintWizardPicture(item.hwndItem, item.hDC, kPictureSide);
        break;
    case IDC_WIZ_HEADER_BAND:
        if (!WizardPicture(kPictureHeader))
            FillRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        PaintWizardPicture(item.hwndItem, item.hDC, kPictureHeader);
        break;
    case IDC_WIZ_HEADER_LINE1:
    case IDC_WIZ_HEADER_LINE2:
        DrawHeaderLine(page, item);
        break;
    }
}

bool Flag(const InstallSettings* s, ProductFlag f) {
    return s && s->Has(f);
}

void FrameSidePicture(HWND page, const InstallSettings* s) {
    HWND side = GetDlgItem(page, IDC_WIZ_SIDE_PICTURE);
    if (!side || !s || !s->PictureFrame) return;
    if (s->PictureFrame == 1)
        SetWindowLongW(side, GWL_EXSTYLE, GetWindowLongW(side, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    else
        SetWindowLongW(side, GWL_STYLE, GetWindowLongW(side, GWL_STYLE) | WS_BORDER);
    SetWindowPos(side, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

} // namespace

String PageTemplate(const char16_t* base, int32_t layout) {
    String name(base);
    if (layout == kLayoutHeader)
        name.AppendCharW(u'3');
    else if (layout != kLayoutSide)
        name.AppendCharW(u'2');
    return name;
}

void LoadWizardControls() {
    // Looked up, so that comctl32 loads with the first page, not with every start.
    using InitControlsFn = BOOL WINAPI(const INITCOMMONCONTROLSEX*);
    static bool done = false;
    if (done) return;
    done = true;
    auto* init = SystemFunction<InitControlsFn>("comctl32.dll", "InitCommonControlsEx");
    if (!init) return;
    // One class at a time: an older library refuses a request naming a class it lacks.
    for (DWORD c : {ICC_PROGRESS_CLASS, ICC_LINK_CLASS}) {
        INITCOMMONCONTROLSEX controls = {sizeof controls, c};
        init(&controls);
    }
}

INT_PTR RunWizardPage(const String& name, DLGPROC proc, void* context) {
    LoadWizardControls();
    HWND owner = BackgroundWindow();
    LPARAM param = reinterpret_cast<LPARAM>(context);
    SetLastError(0);
    INT_PTR result = DialogBoxParamW(g_instance, W(name.WStr()), owner, proc, param);
    // The stub of a system without UTF-16 windows answers 0 or -1.
    if ((result != -1 && result != 0) || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
        return result;
    // A system without the UTF-16 dialog functions; template names are ASCII.
    using NarrowDialogFn = INT_PTR WINAPI(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM);
    auto* narrow = SystemFunction<NarrowDialogFn>("user32.dll", "DialogBoxParamA");
    if (!narrow) return -1;
    char ascii[32] = {};
    for (int i = 0; i < 31 && i < name.LengthW(); ++i)
        ascii[i] = char(name.WStr()[i]);
    return narrow(g_instance, ascii, owner, proc, param);
}

void SetItemText(HWND window, int id, const String& text) {
    SetDlgItemTextW(window, id, W(text.WStr()));
}

void CentreWizardWindow(HWND window) {
    RECT area, r;
    HWND back = BackgroundWindow();
    if (!(back && GetWindowRect(back, &area)) &&
        !SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return;
    if (!GetWindowRect(window, &r)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window, nullptr, (area.left + area.right - w) / 2,
                 (area.top + area.bottom - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetWizardButton(HWND page, int id, int message, int icon, const InstallSettings* s) {
    HWND button = GetDlgItem(page, id);
    if (!button || !message) return;
    String text = Message(message);
    const bool icons = s && s->Has(pf2::kButtonIcons);
    if (icons) text.InsertW(0, u" ", 1);
    SetWindowTextW(button, W(text.WStr()));
    if (!icons) return;
    SetButtonIcon(button, icon, page);
}

void SetWizardPageTexts(HWND page, const PageLook& look) {
    const InstallSettings* s = look.settings;
    if (look.prompt) SetItemText(page, IDC_WIZ_PROMPT, Message(look.prompt));
    SetWizardButton(page, IDC_WIZ_OK, look.ok, kIconOk, s);
    SetWizardButton(page, IDC_WIZ_CANCEL, look.cancel, kIconCancel, s);
    SetWizardButton(page, IDC_WIZ_BROWSE, look.browse, kIconBrowse, s);
    const String pageText = Message(look.pageText);
    if (look.layout != kLayoutHeader) {
        SetWindowTextW(page, W(pageText.WStr()));
        return;
    }
    SetWindowTextW(page, W(Message(Msg::kGeneralTitle).WStr()));
    SetItemText(page, IDC_WIZ_HEADER_LINE1, s ? s->WindowTitle : String());
    SetItemText(page, IDC_WIZ_HEADER_LINE2, pageText);
    // Owner-drawn: they draw again only when asked.
    InvalidateRect(GetDlgItem(page, IDC_WIZ_HEADER_LINE1), nullptr, FALSE);
    InvalidateRect(GetDlgItem(page, IDC_WIZ_HEADER_LINE2), nullptr, FALSE);
}

void InitWizardPage(HWND page, const PageLook& look) {
    EnableMenuItem(GetSystemMenu(page, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    if (Flag(look.settings, pf::kDialogProgramIcon)) {
        SendMessageW(page, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_smallIcon));
        SendMessageW(page, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_bigIcon));
    }
    CentreWizardWindow(page);
    SetWizardPageTexts(page, look);
    if (look.layout == kLayoutSide) FrameSidePicture(page, look.settings);
}

namespace {

struct Shift {
    HWND page;
    int below, by; // controls whose top is at or below `below` move down `by`
};

BOOL CALLBACK MoveDown(HWND control, LPARAM param) {
    const Shift& s = *reinterpret_cast<const Shift*>(param);
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, s.page, reinterpret_cast<POINT*>(&r), 2);
    if (r.top >= s.below)
        SetWindowPos(control, nullptr, r.left, r.top + s.by, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

} // namespace

void FitPromptHeight(HWND page) {
    HWND prompt = GetDlgItem(page, IDC_WIZ_PROMPT);
    RECT r, need;
    if (!prompt || !GetWindowRect(prompt, &r)) return;
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    wchar_t text[1024];
    int len = GetWindowTextW(prompt, text, 1024);
    HDC dc = GetDC(prompt);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(prompt, WM_GETFONT, 0, 0)));
    need = {0, 0, r.right - r.left, 0};
    DrawTextW(dc, text, len, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(prompt, dc);
    const int by = need.bottom - (r.bottom - r.top);
    if (by <= 0) return;
    Shift shift = {page, r.bottom, by};
    EnumChildWindows(page, MoveDown, reinterpret_cast<LPARAM>(&shift));
    SetWindowPos(prompt, nullptr, 0, 0, r.right - r.left, need.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT frame;
    GetWindowRect(page, &frame);
    SetWindowPos(page, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + by,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreWizardWindow(page);
}

bool WizardPageMessage(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_DRAWITEM) return false;
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (item.CtlType != ODT_STATIC) return false;
    DrawPageItem(page, item);
    return true;
}

bool OkCancelPageMessage(HWND page, UINT message, WPARAM wParam) {
    if (message == WM_CLOSE) {
        EndDialog(page, IDC_WIZ_CANCEL);
        return true;
    }
    if (message != WM_COMMAND) return false;
    const WORD id = LOWORD(wParam);
    if (id == IDC_WIZ_OK) EndDialog(page, IDC_WIZ_OK);
    if (id == IDC_WIZ_CANCEL || id == IDCANCEL) EndDialog(page, IDC_WIZ_CANCEL);
    return true;
}

} // namespace vd
