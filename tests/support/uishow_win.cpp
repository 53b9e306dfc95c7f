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
//   uishow background [NAME=VALUE...]
//                              the background window with the look the values give
//                              (top, bottom, title, pos, shadow, size (title factor),
//                              copyright, cpos, picture (a .bmp file), mode, share, tpi,
//                              maximized=0); stays until the program is ended
//   uishow pictures LAYOUT     over the background window, a page of 280x218 dialog
//                              units with the side picture (LAYOUT side) or the header
//                              band (header) and the four buttons with their icons
#include <windows.h>

#include <cwchar>
#include <string>

#include "app/startup.h"
#include "core/process.h"
#include "core/string.h"
#include "core/file.h"
#include "ui/background_window.h"
#include "ui/message_box.h"
#include "ui/must_uninstall.h"
#include "ui/progress_dialog.h"
#include "ui/wizard_pictures.h"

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

vd::String Wide(const wchar_t* text) {
    return vd::String(reinterpret_cast<const char16_t*>(text));
}

uint32_t Number(const wchar_t* text) {
    return uint32_t(wcstoul(text, nullptr, text[0] == '#' ? 0 : 0));
}

// NAME=VALUE arguments into the look; colours are hex numbers 0xBBGGRR.
bool ReadLook(int argc, wchar_t** argv, int first, vd::BackgroundLook& look, bool& maximized) {
    look.topColor = 0x633B1F;
    look.bottomColor = 0x26150B;
    look.titleColor = 0xFFFFFF;
    look.titleFonts = vd::String(u"Arial");
    look.copyrightFonts = vd::String(u"Arial");
    look.pictureSize = 100;
    for (int i = first; i < argc; ++i) {
        const wchar_t* eq = wcschr(argv[i], L'=');
        if (!eq) return false;
        const std::wstring name(argv[i], size_t(eq - argv[i]));
        const wchar_t* v = eq + 1;
        if (name == L"top") look.topColor = Number(v);
        else if (name == L"bottom") look.bottomColor = Number(v);
        else if (name == L"title") look.title = Wide(v);
        else if (name == L"pos") look.titlePosition = Number(v);
        else if (name == L"shadow") look.titleShadow = Number(v);
        else if (name == L"size") look.titleSize = wcstod(v, nullptr);
        else if (name == L"copyright") look.copyright = Wide(v);
        else if (name == L"cpos") look.copyrightPosition = Number(v);
        else if (name == L"mode") look.stretchMode = Number(v);
        else if (name == L"share") look.pictureSize = Number(v);
        else if (name == L"tpi") look.transparentIndex = int32_t(Number(v));
        else if (name == L"maximized") maximized = Number(v) != 0;
        else if (name == L"picture") {
            if (vd::ReadWholeFile(reinterpret_cast<const char16_t*>(v), look.picture) != 0)
                return false;
        } else return false;
    }
    look.oneColor = look.topColor == look.bottomColor;
    return true;
}

void OpenBackground(const vd::BackgroundLook& look, bool maximized) {
    vd::CreateBackgroundWindow(vd::String(u"Veldrane Demo Setup"), false, maximized);
    vd::SetBackgroundLook(look);
}

int Background(int argc, wchar_t** argv) {
    vd::BackgroundLook look;
    bool maximized = true;
    if (!ReadLook(argc, argv, 2, look, maximized)) return 64;
    OpenBackground(look, maximized);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

// A page laid out in dialog units as the wizard's are.
struct Control {
    const char16_t* cls;
    const char16_t* text;
    int id, x, y, w, h;
    int picture; // painted with this picture (owner-drawn static), or the button's icon
};
const Control kSidePage[] = {
    {u"STATIC", u"", 1021, 4, 4, 94, 188, vd::kPictureSide},
    {u"STATIC", u"Setup will install Veldrane Demo into the following folder.", 1009, 102, 20,
     174, 24, 0},
    {u"EDIT", u"C:\\Program Files\\Veldrane Demo", 1015, 102, 48, 174, 12, 0},
    {u"BUTTON", u" Browse...", 1013, 198, 64, 78, 13, vd::kIconBrowse},
    {u"BUTTON", u" Retry", 1002, 102, 64, 78, 13, vd::kIconRetry},
    {u"BUTTON", u" Next", 1001, 116, 201, 78, 13, vd::kIconOk},
    {u"BUTTON", u" Cancel", 1003, 198, 201, 78, 13, vd::kIconCancel},
};
const Control kHeaderPage[] = {
    {u"STATIC", u"", 1032, 0, 0, 280, 26, vd::kPictureHeader},
    {u"STATIC", u"Veldrane Demo 1.0", 1034, 81, 4, 199, 8, 0},
    {u"STATIC", u"Installation Folder", 1035, 85, 14, 195, 8, 0},
    {u"STATIC", u"Setup will install Veldrane Demo into the following folder.", 1009, 4, 38,
     272, 16, 0},
    {u"EDIT", u"C:\\Program Files\\Veldrane Demo", 1015, 4, 58, 272, 12, 0},
    {u"BUTTON", u" Browse...", 1013, 198, 74, 78, 13, vd::kIconBrowse},
    {u"BUTTON", u" Next", 1001, 116, 201, 78, 13, vd::kIconOk},
    {u"BUTTON", u" Cancel", 1003, 198, 201, 78, 13, vd::kIconCancel},
};

const Control* g_page;
size_t g_controls;

void AddControls(HWND dialog) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    for (size_t i = 0; i < g_controls; ++i) {
        const Control& c = g_page[i];
        RECT r{c.x, c.y, c.x + c.w, c.y + c.h};
        MapDialogRect(dialog, &r);
        const bool picture = c.cls[0] == 'S' && c.picture;
        DWORD style = WS_CHILD | WS_VISIBLE | (picture ? SS_OWNERDRAW : 0);
        if (c.cls[0] == 'E') style |= WS_BORDER | ES_AUTOHSCROLL;
        HWND control = CreateWindowExW(0, reinterpret_cast<const wchar_t*>(c.cls),
                                       reinterpret_cast<const wchar_t*>(c.text), style, r.left,
                                       r.top, r.right - r.left, r.bottom - r.top, dialog,
                                       reinterpret_cast<HMENU>(INT_PTR(c.id)), nullptr, nullptr);
        SendMessageW(control, WM_SETFONT, WPARAM(font), 0);
        if (c.cls[0] == 'B' && c.picture)
            vd::SetButtonIcon(control, c.picture, dialog);
    }
}

INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        AddControls(dialog);
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        for (size_t i = 0; i < g_controls; ++i)
            if (g_page[i].id == int(item->CtlID))
                vd::PaintWizardPicture(item->hwndItem, item->hDC, g_page[i].picture);
        return TRUE;
    }
    // The header lines stand on the band.
    if (message == WM_CTLCOLORSTATIC && (GetDlgCtrlID(HWND(lp)) == 1034 ||
                                         GetDlgCtrlID(HWND(lp)) == 1035)) {
        SetBkMode(HDC(wp), TRANSPARENT);
        return INT_PTR(GetStockObject(NULL_BRUSH));
    }
    if (message == WM_COMMAND && (LOWORD(wp) == 1001 || LOWORD(wp) == 1003)) {
        EndDialog(dialog, LOWORD(wp));
        return TRUE;
    }
    if (message == WM_CLOSE) {
        EndDialog(dialog, 1003);
        return TRUE;
    }
    return FALSE;
}

int Pictures(const wchar_t* layout) {
    const bool side = wcscmp(layout, L"side") == 0;
    g_page = side ? kSidePage : kHeaderPage;
    g_controls = side ? sizeof kSidePage / sizeof *kSidePage : sizeof kHeaderPage / sizeof *kHeaderPage;
    vd::BackgroundLook look;
    bool maximized = true;
    ReadLook(0, nullptr, 0, look, maximized);
    look.title = vd::String(u"Veldrane Demo 1.0");
    look.titlePosition = 1;
    look.copyright = vd::String(u"Copyright \u00a9 2027 Veldrane Demo Ltd.");
    look.copyrightPosition = 6;
    OpenBackground(look, maximized);
    // An extended-less template: style, no controls, 280x218 units, "MS Shell Dlg" 8.
    alignas(4) WORD t[64] = {};
    const DWORD style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t[0] = LOWORD(style);
    t[1] = HIWORD(style);
    t[7] = 280;
    t[8] = 218;
    // menu, class: none; title:
    const wchar_t title[] = L"Veldrane Demo Setup";
    size_t at = 11;
    for (const wchar_t* c = title; *c; ++c)
        t[at++] = WORD(*c);
    t[at++] = 0;
    t[at++] = 8;
    for (const wchar_t* c = L"MS Shell Dlg"; *c; ++c)
        t[at++] = WORD(*c);
    t[at++] = 0;
    return int(DialogBoxIndirectParamW(nullptr, reinterpret_cast<DLGTEMPLATE*>(t),
                                       vd::BackgroundWindow(), PageProc, 0));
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
            false, nullptr);
    if ((argc == 2 || argc == 3) && wcscmp(argv[1], L"progress") == 0)
        return Progress(argc == 3 && wcscmp(argv[2], L"still") == 0);
    if (argc >= 2 && wcscmp(argv[1], L"background") == 0) return Background(argc, argv);
    if (argc == 3 && wcscmp(argv[1], L"pictures") == 0) return Pictures(argv[2]);
    return 64;
}
