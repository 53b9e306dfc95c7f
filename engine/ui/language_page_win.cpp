// The language page: the package's languages in a list, the page itself shown
// in the language selected, so the user reads the choice before making it.
#include <windows.h>

#include "core/win.h"
#include "package/languages.h"
#include "resources/wizard_dialogs.h"
#include "ui/background_window.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pages.h"

namespace vd {

namespace {

struct LanguageContext {
    const InstallSettings* settings;
    int32_t preselected;
    void (*setTitle)(const String&, void*);
    void* titleContext;
    PageLook look;
};

void Preview(HWND page, LanguageContext& c) {
    HWND list = GetDlgItem(page, IDC_WIZ_LANGUAGES);
    LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (index < 0) return;
    SetLanguage(int32_t(index));
    SetWizardPageTexts(page, c.look);
    if (c.setTitle && !c.settings->Has(pf::kKeepTitleOnLanguageChange))
        c.setTitle(Message(Msg::kProductSetup), c.titleContext);
    RepaintBackgroundWindow();
}

void FillList(HWND page, LanguageContext& c) {
    HWND list = GetDlgItem(page, IDC_WIZ_LANGUAGES);
    INT tab = 4;
    SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
    const Vector<String>& names = c.settings->Messages.languages;
    for (int32_t i = 0; i < names.Count(); ++i) {
        String entry(u"\t");
        entry.Append(names[i]);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(entry.WStr())));
    }
    SendMessageW(list, LB_SETCURSEL, c.preselected, 0);
}

void Choose(HWND page) {
    LRESULT index = SendDlgItemMessageW(page, IDC_WIZ_LANGUAGES, LB_GETCURSEL, 0, 0);
    SetLanguage(index < 0 ? 0 : int32_t(index));
    EndDialog(page, IDC_WIZ_OK);
}

INT_PTR CALLBACK LanguageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WizardPageMessage(page, message, wParam, lParam)) return TRUE;
    auto* c = reinterpret_cast<LanguageContext*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        c = reinterpret_cast<LanguageContext*>(lParam);
        SetWindowLongPtrW(page, DWLP_USER, lParam);
        InitWizardPage(page, c->look);
        FillList(page, *c);
        Preview(page, *c);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_WIZ_LANGUAGES:
            if (HIWORD(wParam) == LBN_SELCHANGE) Preview(page, *c);
            if (HIWORD(wParam) == LBN_DBLCLK) Choose(page);
            return TRUE;
        case IDOK:
        case IDC_WIZ_OK:
            Choose(page);
            return TRUE;
        case IDCANCEL:
        case IDC_WIZ_CANCEL:
            EndDialog(page, IDC_WIZ_CANCEL);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(page, IDC_WIZ_CANCEL);
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool LanguagePage(const InstallSettings& s, int32_t preselected,
                  void (*setTitle)(const String&, void*), void* context) {
    LanguageContext c = {&s, preselected, setTitle, context, {}};
    c.look = {&s, s.Styles.language, 94, 82, 48, 49, 0};
    return RunWizardPage(PageTemplate(u"LANGUAGEDLG", s.Styles.language), LanguageProc, &c) ==
           IDC_WIZ_OK;
}

} // namespace vd
