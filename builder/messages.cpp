/*
 * Loads the installer's message texts from TOML, checks them and lays them out as the package's
 * table. The embedded blob is split into language files, parsed once and cached; language files
 * and override tables from elsewhere go through the same ReadMessages. Where a reference table is
 * given, each text must take the same printf arguments as the reference text, because the
 * translated text replaces it as a format string. BuildMessageTable then flattens the chosen
 * languages and fills gaps from built-in English.
 */
#include "messages.h"

#include "project_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

extern "C" const char vd_messages_blob[];
extern "C" const char vd_messages_blob_end[];

namespace vd::builder {

namespace {

// Gives a number only if the whole key parses, so "12a" and an empty key yield nothing. "7" and
// "07" both read as 7. The five-character limit keeps the value well inside an int.
std::optional<int> MessageNumber(std::string_view key) {
    int n = -1;
    if (key.empty() || key.size() > 5) return std::nullopt;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return n;
}

struct Conversion {
    std::string text;  // as written, for messages
    std::string shape; // what the formatter consumes: length and letter ("s", "d", "ld", "*d")
    bool valid = false;
};

// Expects s[i] to be "%" and leaves i after what it read. Flags and digits are skipped, as they
// don't change which arguments are consumed, but each "*" takes an argument of its own and goes
// into the shape. "%-5.*ld" has the shape "*ld".
Conversion ReadConversion(std::string_view s, std::size_t& i) {
    std::size_t start = i++;
    std::string stars;
    while (i < s.size() && std::string_view("-+ #0").find(s[i]) != std::string_view::npos)
        ++i;
    if (i < s.size() && s[i] == '*') stars += '*', ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (i < s.size() && s[i] == '*') stars += '*', ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
    }
    std::size_t lengthStart = i;
    // Longer prefixes come before the shorter ones they start with; with "h" before "hh", "%hhd"
    // would stop at the second "h" and count as invalid.
    for (auto length : {"I64", "I32", "hh", "ll", "h", "l", "L", "z", "j", "t", "I"})
        if (s.substr(i).starts_with(length)) {
            i += std::string_view(length).size();
            break;
        }
    Conversion c;
    if (i < s.size() &&
        std::string_view("diouxXcCsSeEfgGaApn").find(s[i]) != std::string_view::npos) {
        c.shape = stars + std::string(s.substr(lengthStart, i + 1 - lengthStart));
        c.valid = true;
        ++i;
    }
    // Cut before i is moved back, so an invalid conversion still reports the flags and digits read
    // with it.
    c.text = std::string(s.substr(start, i - start));
    if (!c.valid) i = start + 1; // a lone "%": go on after it
    return c;
}

std::vector<Conversion> Conversions(std::string_view text) {
    std::vector<Conversion> out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        // An escaped percent sign takes no argument. Both characters are skipped, or the second
        // would start a conversion.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            i += 2;
            continue;
        }
        out.push_back(ReadConversion(text, i));
    }
    return out;
}

std::string JoinTexts(const std::vector<std::string>& list) {
    std::string out;
    for (auto& item : list)
        out += (out.empty() ? "" : ", ") + item;
    return out.empty() ? "none" : out;
}

// Checks and stores the entries one by one, and throws at the first bad one. An entry whose number
// is already in the table replaces the text and its place, which is how overrides work. With a
// null reference the placeholders aren't compared.
void ReadMessages(TableReader& messages, LanguageTable& table, const LanguageTable* reference) {
    messages.ForEachKey([&](const toml::key& key, const toml::node& node) {
        const std::string name(key.str());
        auto n = MessageNumber(name);
        SourcePlace place = messages.PlaceOf(key.source());
        if (!n) throw ProjectError(place, "message keys are numbers; \"" + name + "\" is not one");
        if (*n >= kMessageCount)
            throw ProjectError(place, "the installer has no message " + name +
                                          " (its messages are 0 to " +
                                          std::to_string(kMessageCount - 1) + ")");
        auto text = node.as_string();
        if (!text)
            messages.FailAt(node,
                            "message " + name + " must be a string, not " + DescribeType(node));
        if (text->get().find('\0') != std::string::npos)
            messages.FailAt(node, "message " + name + " must not contain a NUL character");
        if (reference) {
            auto ref = reference->texts.find(*n);
            // A number the reference lacks is compared with an empty text, so it may not contain
            // conversions such as "%s".
            auto problem =
                PlaceholderProblem(ref == reference->texts.end() ? "" : ref->second, text->get());
            if (!problem.empty()) messages.FailAt(node, "message " + name + " " + problem);
        }
        table.texts[*n] = text->get();
        table.places[*n] = messages.PlaceOf(node.source());
    });
}

// The blob holds TOML documents separated by NUL characters; the last may end without one. They
// are read with no reference, since English itself comes from this same blob and may not have been
// parsed yet.
std::vector<LanguageTable> LoadBuiltIns() {
    std::vector<LanguageTable> tables;
    std::string_view blob(vd_messages_blob,
                          static_cast<std::size_t>(vd_messages_blob_end - vd_messages_blob));
    while (!blob.empty()) {
        auto end = blob.find('\0');
        auto text = blob.substr(0, end);
        blob.remove_prefix(end == std::string_view::npos ? blob.size() : end + 1);
        // Skips blank pieces, such as the one between two adjacent NULs, which would fail for lack
        // of a code.
        if (text.find_first_not_of(" \r\n\t") == std::string_view::npos) continue;
        tables.push_back(
            ReadLanguageFile(TomlDocument::ParseText(text, "<built-in messages>"), nullptr));
    }
    // English leads: it is the reference for placeholders and the fallback text.
    std::stable_partition(tables.begin(), tables.end(),
                          [](const LanguageTable& t) { return t.code == "en"; });
    return tables;
}

} // namespace

const std::vector<LanguageTable>& BuiltInLanguages() {
    // Loaded on the first call and unchanged afterwards, so the pointers FindBuiltInLanguage
    // returns stay valid. If loading throws, the next call tries again.
    static const std::vector<LanguageTable> tables = LoadBuiltIns();
    return tables;
}

const LanguageTable* FindBuiltInLanguage(std::string_view code) {
    for (auto& table : BuiltInLanguages())
        if (table.code == code) return &table;
    return nullptr;
}

// Both the code and the language name are required and must not be empty; a name of spaces alone
// is refused too. The messages are read last, into a table that is returned only if every check
// passed.
LanguageTable ReadLanguageFile(const TomlDocument& document, const LanguageTable* reference) {
    TableReader root(document.root(), "the language file", document.name());
    LanguageTable table;
    auto code = root.Text("code");
    if (!code || code->empty()) root.FailTable("a language file needs a \"code\", such as \"es\"");
    for (char c : *code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            root.FailValue("code", "a language code holds only letters, digits, \"-\" and \"_\"");
    table.code = *code;
    auto name = root.Text("language");
    if (!name || name->find_first_not_of(' ') == std::string::npos)
        root.FailTable(
            "a language file needs the \"language\" name its page shows, such as \"Español\"");
    table.name = *name;
    auto messages = root.Table("messages", "[messages]");
    if (!messages) root.FailTable("a language file needs a [messages] table");
    ReadMessages(*messages, table, reference);
    messages->Finish();
    root.Finish();
    return table;
}

void ApplyMessageOverrides(TableReader& reader, LanguageTable& table,
                           const LanguageTable& reference) {
    ReadMessages(reader, table, &reference);
}

std::vector<std::string> Placeholders(std::string_view text) {
    std::vector<std::string> out;
    for (auto& c : Conversions(text))
        out.push_back(c.text);
    return out;
}

// Compares the two lists position by position using shapes, not the written text. "%5d" may
// replace "%d", but "%ld" may not, and "%d %s" may not replace "%s %d", because the arguments are
// passed in a fixed order.
std::string PlaceholderProblem(std::string_view reference, std::string_view text) {
    auto want = Conversions(reference), have = Conversions(text);
    if (want.empty()) {
        // Shown as written, so a conversion would appear literally; refuse the plain
        // forms a vendor might expect to be filled in ("% d" is likely prose).
        for (auto& c : have)
            if (c.valid && c.text[1] != ' ')
                return "is shown as written, so \"" + c.text +
                       "\" would not be filled in (write %% for a percent sign)";
        return {};
    }
    bool same = want.size() == have.size();
    // An invalid conversion in the new text never matches, even where the count is right.
    for (std::size_t i = 0; same && i < want.size(); ++i)
        same = have[i].valid && have[i].shape == want[i].shape;
    if (same) return {};
    std::vector<std::string> wantText, haveText;
    for (auto& c : want)
        wantText.push_back(c.text);
    for (auto& c : have)
        haveText.push_back(c.text);
    return "must keep the placeholders of the default text in the same order (" +
           JoinTexts(wantText) + "); it has " + JoinTexts(haveText) +
           " (write %% for a percent sign)";
}

// Texts are stored message by message, with the languages side by side, so message n in language k
// is at n * languages.size() + k. With two languages, message 3 in the second one is entry 3 * 2 +
// 1 = 7.
MessageTable BuildMessageTable(const std::vector<LanguageTable>& languages) {
    const LanguageTable* english = FindBuiltInLanguage("en");
    MessageTable table;
    for (auto& language : languages)
        table.languages.Append(Utf16String(language.name));
    table.messageCount = kMessageCount;
    for (int n = 0; n < kMessageCount; ++n)
        for (auto& language : languages) {
            auto text = language.texts.find(n);
            if (text != language.texts.end()) {
                table.texts.Append(Utf16String(text->second));
                continue;
            }
            // The empty iterator is only a filler for a missing English table; the test of english
            // below keeps it from being compared.
            auto fallback =
                english ? english->texts.find(n) : std::map<int, std::string>::const_iterator{};
            // An empty String is appended when English has no text either. Leaving it out would
            // shift all later entries.
            table.texts.Append(english && fallback != english->texts.end()
                                   ? Utf16String(fallback->second)
                                   : String());
        }
    return table;
}

} // namespace vd::builder
