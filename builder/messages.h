#pragma once
// Message tables: the installer shows every text by number from the package's
// table. Complete tables for English, German and French ship inside the builder
// (builder/data/messages/*.toml); a project can add languages in the same format
// and override any message per language.
#include "toml_reader.h"

#include "package/settings.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vd::builder {

// The installer uses messages 0 to 113.
inline constexpr int kMessageCount = 114;

struct LanguageTable {
    std::string code;                  // "en", chosen in the project's [languages] use
    std::string name;                  // UTF-8, as the language page lists it
    std::map<int, std::string> texts;  // UTF-8 by message number
    std::map<int, SourcePlace> places; // where each text was written, for errors
};

// The tables compiled into the builder, English first.
const std::vector<LanguageTable>& BuiltInLanguages();
const LanguageTable* FindBuiltInLanguage(std::string_view code);

// Reads a language file: code, language and a [messages] table. With a reference
// (the English defaults) the placeholders of every text are checked against it.
LanguageTable ReadLanguageFile(const TomlDocument& document, const LanguageTable* reference);

// Adds the entries of a [messages.CODE] table over `table`, checking numbers and
// placeholders against `reference` (the English defaults).
void ApplyMessageOverrides(TableReader& reader, LanguageTable& table,
                           const LanguageTable& reference);

// The printf conversions of a text ("%s", "%d", "%c", ...), "%%" left out; a
// lone "%" the formatter would misread is returned as is, so it never matches.
std::vector<std::string> Placeholders(std::string_view text);

// Why `text` cannot stand in for `reference`, or empty when it can.
std::string PlaceholderProblem(std::string_view reference, std::string_view text);

// The package's table: one column per language in the given order, texts UTF-16.
// A number a language leaves out takes the English default.
MessageTable BuildMessageTable(const std::vector<LanguageTable>& languages);

} // namespace vd::builder
