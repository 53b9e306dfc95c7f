// The password page: the typed text is checked against the package's salted
// hash; a wrong one is said so and the page stays.
#include <windows.h>

#include "core/win.h"
#include "package/languages.h"
#include "package/password.h"
#include "resources/wizard_dialogs.h"
#include "ui/message_box.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pages.h"

namespace vd {

namespace {

constexpr int kMaxPassword = 64;

struct PasswordContext {
    const InstallSettings* settings;
    PageLook look;
};

class CurrentMessages final : public MessageTexts {
  public:
    String Text(int number) const override { return Message(number); }
};

bool Matches(HWND page, const InstallSettings& s) {
    wchar_t typed[kMaxPassword + 1];
    int n = GetDlgItemTextW(page, IDC_WIZ_PASSWORD, typed, kMaxPassword + 1);
    bool right =
        CheckInstallPassword(U(typed), n, s.InstallPassword.CStr(), s.InstallPassword.Length());
    SecureZeroMemory(typed, sizeof typed);
    return right;
}

void Refuse(HWND page) {
    // A pause makes guessing slow.
    Sleep(500);
    CurrentMessages texts;
    ShowTranslatedBox(texts, Message(Msg::kWrongPassword), Message(Msg::kError),
                      MB_OK | MB_ICONERROR, page);
    HWND edit = GetDlgItem(page, IDC_WIZ_PASSWORD);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

INT_PTR CALLBACK PasswordProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* c = reinterpret_cast<PasswordContext*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        c = reinterpret_cast<PasswordContext*>(lParam);
        SetWindowLongPtrW(page, DWLP_USER, lParam);
        InitWizardPage(page, c->look);
        SetDlgItemTextW(page, IDC_WIZ_PASSWORD_LABEL, W(Message(Msg::kPasswordLabel).WStr()));
        SendDlgItemMessageW(page, IDC_WIZ_PASSWORD, EM_LIMITTEXT, kMaxPassword, 0);
        SetFocus(GetDlgItem(page, IDC_WIZ_PASSWORD));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_WIZ_OK) {
            if (Matches(page, *c->settings))
                EndDialog(page, 1);
            else
                Refuse(page);
        }
        if (LOWORD(wParam) == IDC_WIZ_CANCEL || LOWORD(wParam) == IDCANCEL) EndDialog(page, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(page, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool PasswordPage(const InstallSettings& s) {
    if (s.InstallPassword.IsEmpty()) return true;
    PasswordContext c = {&s, {&s, kLayoutFull, 75, 76, 0, 49, 0}};
    return RunWizardPage(String(u"ENTERPASSWORD"), PasswordProc, &c) == 1;
}

} // namespace vd
