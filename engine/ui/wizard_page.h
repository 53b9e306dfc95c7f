#pragma once
// What every wizard page shares (Windows): the template chosen by the page's
// layout value, the modal run over the background window, and the common
// initialisation (Close item, icons, centring, texts, decoration).
//
// A page is one dialog procedure over a template of wizard_dialogs.rc:
//
//   INT_PTR CALLBACK Proc(HWND page, UINT message, WPARAM w, LPARAM l) {
//       if (WizardPageMessage(page, message, w, l)) return TRUE;  // pictures, lines
//       if (message == WM_INITDIALOG) { InitWizardPage(page, look); ...; return TRUE; }
//       ...
//   }
//   RunWizardPage(PageTemplate(u"CHOOSEDIRDLG", layout), Proc, context);
//
// The context given to RunWizardPage is the WM_INITDIALOG lParam. Texts are
// message numbers of the current language (Message(n)).
#include <windows.h>

#include "core/string.h"
#include "package/settings.h"

namespace vd {

// A page's layout value (DialogStyles).
enum : int32_t {
    kLayoutFull = 0,   // template name + "2": no picture, full width
    kLayoutSide = 1,   // plain name: side picture 1021
    kLayoutHeader = 2, // name + "3": header band 1032 and lines 1034, 1035
};

// The template name of `base` for `layout`; an unknown value counts as 0.
String PageTemplate(const char16_t* base, int32_t layout);

// Runs the template `name` (UTF-16) modally, owned by the background window when
// there is one. The UTF-16 creation is tried first; the narrow one only when the
// system lacks it. Returns EndDialog's value, or -1 when the page could not be made.
INT_PTR RunWizardPage(const String& name, DLGPROC proc, void* context);

// How a page looks: its layout and its texts as message numbers (0: the
// template's own text stays). `settings` gives the product's flags, the
// window title and the picture frame; null (the uninstall road) means none.
struct PageLook {
    const InstallSettings* settings = nullptr;
    int32_t layout = kLayoutFull;
    int pageText = 0; // the caption, or in layout 2 the second header line
    int prompt = 0;   // control 1009
    int ok = 0;       // button 1001
    int cancel = 0;   // button 1003
    int browse = 0;   // button 1013
};

// The common initialisation, for WM_INITDIALOG.
void InitWizardPage(HWND page, const PageLook& look);
// Sets the page's texts again (the language page's preview).
void SetWizardPageTexts(HWND page, const PageLook& look);
// One button's text (message `message`) and, with button icons on, its icon.
void SetWizardButton(HWND page, int id, int message, int icon, const InstallSettings* settings);
// Centres `window` on the background window, or on the work area without one.
void CentreWizardWindow(HWND window);

// Sets control `id` of `window` to `text`.
void SetItemText(HWND window, int id, const String& text);

// Grows the prompt 1009 of a small question dialog to the height its text needs,
// moving what lies below it (separator, buttons) and the dialog's bottom edge down.
void FitPromptHeight(HWND page);

// The messages every page handles alike: the pictures and header lines are
// drawn here. True when `message` was handled (return TRUE from the procedure).
bool WizardPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The buttons of a page that only goes on or stops: OK ends it with IDC_WIZ_OK;
// Cancel, Escape and the Close item with IDC_WIZ_CANCEL. True for WM_COMMAND and
// WM_CLOSE (return TRUE from the procedure).
bool OkCancelPageMessage(HWND page, UINT message, WPARAM wParam);

// The system's common controls (progress bar, link control) are registered.
void LoadWizardControls();

} // namespace vd
