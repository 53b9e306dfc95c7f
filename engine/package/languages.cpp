/*
 * Holds one process-wide message source and turns message numbers into text in its current
 * language. SetMessageSource comes first; until then Message gives empty text and ChooseLanguage
 * asks nothing. ChooseLanguage preselects from the locale name, lets the dialog change the choice
 * through SetLanguage, then hands out the title.
 */
#include "package/languages.h"

#include "package/settings_decoder.h"

namespace vd {
namespace {

struct MessageSource {
    const InstallSettings* settings = nullptr;
    String windowsFolder;
    int32_t language = 0;
};

// Process-wide: Message(n) serves every layer and the fatal box, on both roads.
MessageSource& Source() {
    static MessageSource source;
    return source;
}

// The first name in list order that begins with prefix, ignoring case; -1.
int32_t FindPrefix(const MessageTable& table, const String& prefix) {
    // An empty name begins every language name, so it would pick entry 0 before English is tried.
    if (prefix.IsEmpty()) return -1;
    for (int32_t i = 0; i < table.LanguageCount(); ++i) {
        if (table.languages[i].StartsWithW(prefix.WStr(), true)) return i;
    }
    return -1;
}

} // namespace

int32_t InitialLanguage(const MessageTable& table) {
    int32_t current = 0;
    for (int32_t i = 0; i < table.LanguageCount(); ++i) {
        if (table.languages[i].EqualsW(u"English")) current = i;
    }
    return current;
}

int32_t PreselectLanguage(const MessageTable& table, const String& localeLanguageName) {
    String name = localeLanguageName;
    // "English (United States)" is cut at index 8 to "English " and trimmed to "English"; with the
    // blank left on, it would not match a table entry "English".
    const int32_t paren = name.FindCharW(u'(');
    if (paren >= 0) name = name.SubW(0, paren);
    name.TrimRightW();
    int32_t found = FindPrefix(table, name);
    if (found < 0) found = FindPrefix(table, String(u"English"));
    return found < 0 ? 0 : found;
}

String MessageText(const InstallSettings& settings, int32_t n, int32_t language,
                   const String& windowsFolder) {
    const String* text = settings.Messages.Text(n, language);
    if (!text) return String();
    // Works on a copy, so the table keeps its placeholders for the next call.
    String result = *text;
    ReplacePlaceholdersW(result, settings.ProductName, settings.ProductDescription, windowsFolder);
    return result;
}

void SetMessageSource(const InstallSettings* settings, const String& windowsFolder) {
    MessageSource& s = Source();
    // Only the pointer is kept: the settings must stay alive as long as messages are asked for.
    s.settings = settings;
    s.windowsFolder = windowsFolder;
    s.language = settings ? InitialLanguage(settings->Messages) : 0;
}

int32_t CurrentLanguage() {
    return Source().language;
}

void SetLanguage(int32_t language) {
    // Stored unchecked; a value outside the table shows up as empty messages.
    Source().language = language;
}

String Message(int32_t n) {
    const MessageSource& s = Source();
    if (!s.settings) return String();
    return MessageText(*s.settings, n, s.language, s.windowsFolder);
}

bool ChooseLanguage(const LanguageStep& step) {
    const MessageSource& s = Source();
    const int32_t count = s.settings ? s.settings->Messages.LanguageCount() : 0;
    if (count > 1 && !step.automatic) {
        const int32_t preselected =
            PreselectLanguage(s.settings->Messages, step.localeLanguageName);
        // Set before the dialog runs, so messages it fetches are already in the preselected
        // language, and a dialog that accepts without calling SetLanguage keeps it.
        SetLanguage(preselected);
        if (step.dialog && !step.dialog(preselected, step.context)) return false;
    }
    // Fetched after the choice, so the title is in the language the user picked.
    if (step.setTitle) step.setTitle(Message(Msg::kProductSetup), step.context);
    return true;
}

} // namespace vd
