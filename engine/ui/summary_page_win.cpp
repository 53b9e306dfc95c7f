// The summary page: the programs and documents the product offers to start,
// as check boxes placed one under the other.
#include <windows.h>

#include "core/win.h"
#include "package/languages.h"
#include "resources/wizard_dialogs.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pages.h"

namespace vd {

namespace {

struct SummaryContext {
    PageLook look;
    const SummaryTicks* offered;
    SummaryTicks* ticked;
};

struct Box {
    int id, message;
    bool SummaryTicks::*tick;
};
// In the order they are placed.
constexpr Box kBoxes[] = {
    {IDC_WIZ_CHECK_APP2, 84, &SummaryTicks::app2},
    {IDC_WIZ_CHECK_APP, 83, &SummaryTicks::app},
    {IDC_WIZ_CHECK_DOC, 87, &SummaryTicks::doc},
    {IDC_WIZ_CHECK_LOG, 85, &SummaryTicks::log},
};

void PlaceBoxes(HWND page, const SummaryContext& c) {
    int shown = 0;
    for (const Box& b : kBoxes)
        shown += c.offered->*b.tick;
    int x = 4, y = ((4 - shown) * 14) / 2 | 32;
    if (c.look.layout == kLayoutSide) x = 102, y = 52;
    if (c.look.layout == kLayoutHeader) x = 20, y = 78;
    for (const Box& b : kBoxes) {
        HWND box = GetDlgItem(page, b.id);
        const bool offered = c.offered->*b.tick;
        CheckDlgButton(page, b.id, offered && c.ticked->*b.tick ? BST_CHECKED : BST_UNCHECKED);
        ShowWindow(box, offered ? SW_SHOW : SW_HIDE);
        if (!offered) continue;
        RECT r = {x, y, 275, y + 9};
        MapDialogRect(page, &r);
        SetWindowPos(box, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowTextW(box, W(Message(b.message).WStr()));
        y += 14;
    }
}

void Keep(HWND page, SummaryTicks& ticked, bool ok) {
    for (const Box& b : kBoxes)
        ticked.*b.tick = ok && IsDlgButtonChecked(page, b.id) == BST_CHECKED;
}

INT_PTR CALLBACK SummaryProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WizardPageMessage(page, message, wParam, lParam)) return TRUE;
    auto* c = reinterpret_cast<SummaryContext*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        c = reinterpret_cast<SummaryContext*>(lParam);
        SetWindowLongPtrW(page, DWLP_USER, lParam);
        InitWizardPage(page, c->look);
        PlaceBoxes(page, *c);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_WIZ_OK || LOWORD(wParam) == IDCANCEL) {
            Keep(page, *c->ticked, LOWORD(wParam) == IDC_WIZ_OK);
            EndDialog(page, LOWORD(wParam));
        }
        return TRUE;
    case WM_CLOSE:
        Keep(page, *c->ticked, false);
        EndDialog(page, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool SummaryPage(const InstallSettings& s, const SummaryTicks& offered, SummaryTicks& ticked) {
    SummaryContext c = {{&s, s.Styles.summary, 43, 42, 95, 0, 0}, &offered, &ticked};
    if (RunWizardPage(PageTemplate(u"SUMMARYDLG", s.Styles.summary), SummaryProc, &c) == IDC_WIZ_OK)
        return true;
    ticked = SummaryTicks();
    return false;
}

} // namespace vd
