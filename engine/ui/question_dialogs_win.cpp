// The small question dialogs with a button row: the uninstaller's support offer.
#include <windows.h>

#include "core/win.h"
#include "package/languages.h"
#include "resources/wizard_dialogs.h"
#include "ui/message_box.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pages.h"

namespace vd {

namespace {

INT_PTR CALLBACK QuestionProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (OkCancelPageMessage(page, message, wParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        InitWizardPage(page, *reinterpret_cast<const PageLook*>(lParam));
        FitPromptHeight(page);
        return TRUE;
    case WM_SHOWWINDOW:
        // The translated texts may need wider buttons; laid out once, when first shown.
        if (wParam && !GetPropW(page, L"vdRow")) {
            SetPropW(page, L"vdRow", page);
            LayOutButtonRow(page);
        }
        return FALSE;
    case WM_DESTROY:
        RemovePropW(page, L"vdRow");
        return FALSE;
    }
    return FALSE;
}

} // namespace

int QuestionDialog(const char16_t* templateName, const PageLook& look) {
    INT_PTR answer =
        RunWizardPage(String(templateName), QuestionProc, const_cast<PageLook*>(&look));
    return answer == IDC_WIZ_OK ? IDC_WIZ_OK : IDC_WIZ_CANCEL;
}

int SupportOfferDialog() {
    return QuestionDialog(u"SUPPORTOFFER", {nullptr, kLayoutFull, 110, 109, 110, 104, 0});
}

} // namespace vd
