#pragma once
// The wizard's pages of the install road and the uninstaller's support offer
// (Windows). Each shows its dialog modally over the background window and
// returns when it closes. Texts are messages of the current language.
#include "core/string.h"
#include "package/settings.h"
#include "ui/wizard_page.h"

namespace vd {

// The language page: CurrentLanguage becomes the chosen language. Each
// selection previews the page in that language and hands message 0 to
// `setTitle` (unless the product keeps the background title). False: cancelled.
bool LanguagePage(const InstallSettings& s, int32_t preselected,
                  void (*setTitle)(const String& text, void* context), void* context);

// The greeting in the form of the greeting layout: 0 a message box, 1 and 2 the
// dialog. False: the user declined.
bool GreetingPage(const InstallSettings& s, const String& caption, const String& text);

// A licence or read-me page showing `document` (bytes: rich text, UTF-16 or
// UTF-8 after their marks, else the package's code page). True: accepted.
bool DocumentPage(const InstallSettings& s, const String& document, bool readme);

// Asks for the password until it matches the stored hash (true) or the user
// cancels (false).
bool PasswordPage(const InstallSettings& s);

// The summary's check boxes: `offered` says which appear, `ticked` holds the
// starting states and receives the user's (all clear when closed without OK).
// False: closed without OK.
struct SummaryTicks {
    bool app = false, app2 = false, log = false, doc = false;
};
bool SummaryPage(const InstallSettings& s, const SummaryTicks& offered, SummaryTicks& ticked);

// A small question dialog of one template (SUPPORTOFFER, MUSTUNINSTALL): the
// look's texts, the prompt grown to fit, the buttons laid out as a row. Returns
// 1001 or 1003 (closing it, Escape, or a dialog that could not be made: 1003).
int QuestionDialog(const char16_t* templateName, const PageLook& look);

// The uninstaller's support offer: 1001 to get support, 1003 to uninstall.
int SupportOfferDialog();

// True for an address the pages open in the browser: http, https or mailto.
bool IsWebAddress(const char16_t* address);
// Opens a web address with the shell's "open" (anything else is ignored).
void OpenWebAddress(const char16_t* address, int show);

} // namespace vd
