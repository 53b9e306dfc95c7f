// The greeting: a message box in layout 0, else a dialog with the product's
// web link under the text.
#include <windows.h>
#include <commctrl.h>

#include "core/shell.h"
#include "core/win.h"
#include "package/languages.h"
#include "resources/wizard_dialogs.h"
#include "ui/background_window.h"
#include "ui/message_box.h"
#include "ui/wizard_page.h"
#include "ui/wizard_pages.h"

namespace vd {

namespace {

struct GreetingContext {
    const InstallSettings* settings;
    const String* text;
    PageLook look;
};

class CurrentMessages final : public MessageTexts {
  public:
    String Text(int number) const override { return Message(number); }
};

// Message 105 with its "<a>" opening a link to the product's address. Quotes
// in the address would end the attribute early, so they are escaped.
String LinkMarkup(const String& address) {
    String link = Message(Msg::kGreetingLink);
    if (address.IsEmpty() || link.IsEmpty()) return String();
    String href(address);
    href.ReplaceAllW(u"\"", u"%22");
    String anchor(u"<a href=\"");
    anchor.Append(href);
    anchor.AppendW(u"\">");
    link.ReplaceAllW(u"<a>", anchor.WStr());
    return link;
}

void InitGreeting(HWND page, const GreetingContext& c) {
    InitWizardPage(page, c.look);
    String text;
    if (c.look.layout == kLayoutHeader) text.AppendW(u"\r\n\r\n");
    text.Append(*c.text);
    SetDlgItemTextW(page, IDC_WIZ_PROMPT, W(text.WStr()));
    const String link = LinkMarkup(c.settings->GreetingLinkURL);
    HWND control = GetDlgItem(page, IDC_WIZ_LINK);
    if (link.IsEmpty())
        ShowWindow(control, SW_HIDE);
    else
        SetWindowTextW(control, W(link.WStr()));
}

INT_PTR CALLBACK GreetingProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WizardPageMessage(page, message, wParam, lParam)) return TRUE;
    if (OkCancelPageMessage(page, message, wParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        InitGreeting(page, *reinterpret_cast<GreetingContext*>(lParam));
        return TRUE;
    case WM_NOTIFY: {
        const auto* link = reinterpret_cast<const NMLINK*>(lParam);
        if (link->hdr.idFrom == IDC_WIZ_LINK &&
            (link->hdr.code == NM_CLICK || link->hdr.code == NM_RETURN))
            OpenWebAddress(U(link->item.szUrl), SW_SHOWNORMAL);
        return TRUE;
    }
    }
    return FALSE;
}

} // namespace

bool IsWebAddress(const char16_t* address) {
    String a(address);
    return a.StartsWithW(u"http://", true) || a.StartsWithW(u"https://", true) ||
           a.StartsWithW(u"mailto:", true);
}

// Only web addresses: a document's or package's link must not start a program.
void OpenWebAddress(const char16_t* address, int show) {
    if (!IsWebAddress(address)) return;
    ShellExecuteFileW(String(address), String(), String(), String(u"open"), show);
}

bool GreetingPage(const InstallSettings& s, const String& caption, const String& text) {
    const int32_t layout = s.Styles.greeting;
    if (layout != kLayoutSide && layout != kLayoutHeader) {
        CurrentMessages texts;
        return ShowTranslatedBox(texts, text, caption, MB_OKCANCEL, BackgroundWindow(),
                                 s.Has(pf::kDialogProgramIcon)) != IDCANCEL;
    }
    // The caption is message 65, the page text of layout 1; layout 2 shows it
    // as the general title and says "Welcome" in the header.
    GreetingContext c = {&s, &text, {&s, layout, layout == kLayoutHeader ? 103 : 65, 0, 48, 49, 0}};
    const String name(layout == kLayoutHeader ? u"GREETINGDLG3" : u"GREETINGDLG");
    return RunWizardPage(name, GreetingProc, &c) != IDC_WIZ_CANCEL;
}

} // namespace vd
