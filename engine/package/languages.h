#pragma once
// Languages and messages: the current language, Message(n) with its
// placeholders, and the language step of the installation.
//
// The table itself lives in InstallSettings::Messages. The process-wide
// state here (which settings, the current language, the Windows folder for
// "<os>") is set once the settings are decoded.

#include <stdint.h>

#include "core/string.h"
#include "package/messages.h"
#include "package/settings.h"

namespace vd {

// The language current after reading: the last name that is exactly "English"
// (case and length), else 0.
int32_t InitialLanguage(const MessageTable& table);

// The dialog's preselection: the first name that begins (ignoring case) with
// the locale's native language name cut at "(" and stripped of trailing
// blanks; else the first that begins with "English"; else 0.
int32_t PreselectLanguage(const MessageTable& table, const String& localeLanguageName);

// Message n in a language, placeholders replaced; empty when n or the
// language is out of range.
String MessageText(const InstallSettings& settings, int32_t n, int32_t language,
                   const String& windowsFolder);

// Process-wide: the decoded settings and the Windows folder (utf16) that
// "<os>" stands for. CurrentLanguage becomes InitialLanguage of the table.
void SetMessageSource(const InstallSettings* settings, const String& windowsFolder);
int32_t CurrentLanguage();
void SetLanguage(int32_t language);
// Empty before SetMessageSource, for a negative n, n >= the message count, or
// a current language outside the table.
String Message(int32_t n);
inline String Message(Msg m) {
    return Message(int32_t(m));
}

// The language step. With one language or in automatic mode nothing is
// asked. Otherwise CurrentLanguage becomes the preselection and the dialog
// hook, when there is one, lets the user choose (it calls SetLanguage and
// returns false for Cancel). Afterwards setTitle, when given, receives
// message 0 as the background title's fallback. False: the user cancelled.
struct LanguageStep {
    bool automatic = false;
    String localeLanguageName; // utf16: the user's locale's native language name
    void* context = nullptr;
    bool (*dialog)(int32_t preselected, void* context) = nullptr;
    void (*setTitle)(const String& text, void* context) = nullptr;
};
bool ChooseLanguage(const LanguageStep& step);

} // namespace vd
