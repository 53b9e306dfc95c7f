#pragma once
// Reading TOML with positions. Every getter marks its key as known; Finish() then rejects
// whatever is left, so a misspelt key is an error instead of a silently ignored setting.
#include "project_error.h"

#include "toml_include.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace vd::builder {

// Limits that keep a hostile file from exhausting the builder.
inline constexpr std::size_t kMaxTomlBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxTomlDots = 4096; // dotted keys nest tables; deep nesting overflows

// A parsed document and the name errors show for it.
class TomlDocument {
  public:
    static TomlDocument ParseFile(const std::filesystem::path& path, const std::string& shown);
    static TomlDocument ParseText(std::string_view text, const std::string& shown);

    const toml::table& root() const { return *root_; }
    // For changes before reading (substitutions); the positions stay.
    toml::table& editableRoot() { return *root_; }
    const std::string& name() const { return *name_; }

  private:
    std::shared_ptr<toml::table> root_;
    std::shared_ptr<const std::string> name_;
};

// A date, a time or both, as TOML writes them; an offset date-time is converted to UTC.
struct TomlStamp {
    bool hasDate = false, hasTime = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class TableReader {
  public:
    // label names the table in messages: "[wizard]", "[[files]]", "the top level".
    // With `diagnostics`, warnings go there, and so do the errors of one entry of an
    // array of tables and every unknown key, so reading goes on after them; without,
    // the first error is thrown and warnings are dropped. Sub-tables inherit it.
    TableReader(const toml::table& table, std::string label, const std::string& file,
                Diagnostics* diagnostics = nullptr);

    bool Has(std::string_view key) const;
    // The value itself, whatever its type; null when absent.
    const toml::node* Node(std::string_view key) { return Find(key); }
    std::optional<std::string> Text(std::string_view key);
    std::string Text(std::string_view key, std::string_view fallback);
    bool Bool(std::string_view key, bool fallback);
    std::optional<bool> OptionalBool(std::string_view key);
    std::int64_t Integer(std::string_view key, std::int64_t fallback, std::int64_t min,
                         std::int64_t max);
    std::optional<std::int64_t> OptionalInteger(std::string_view key, std::int64_t min,
                                                std::int64_t max);
    double Float(std::string_view key, double fallback, double min, double max);
    std::optional<TomlStamp> Stamp(std::string_view key);
    // Texts or a single text: "x" and ["x", "y"] both give a list.
    std::optional<std::vector<std::string>> TextList(std::string_view key);

    template <class T>
    T Choice(std::string_view key, T fallback,
             std::initializer_list<std::pair<std::string_view, T>> choices) {
        auto name = Text(key);
        if (!name) return fallback;
        for (auto& [text, value] : choices)
            if (*name == text) return value;
        FailValue(key, "\"" + *name + "\" is not a valid " + std::string(key) + "; use " +
                           ChoiceList(choices));
    }

    // A sub-table (header or inline); nullopt when absent.
    std::optional<TableReader> Table(std::string_view key, const std::string& label);
    const toml::array* Array(std::string_view key);
    // Each element of an array of tables, with its 0-based index.
    void ForEachTable(std::string_view key, std::size_t maxCount,
                      const std::function<void(TableReader&, std::size_t)>& visit);
    // Every key of this table as the keys of a map (message numbers, language names).
    void ForEachKey(const std::function<void(const toml::key&, const toml::node&)>& visit);

    void Finish() const;

    // Something the build goes on with, at the value of `key` (or at `place`).
    void Warn(std::string_view key, const std::string& text) const;
    void Warn(const SourcePlace& place, const std::string& text) const;
    Diagnostics* diagnostics() const { return diagnostics_; }

    [[noreturn]] void FailValue(std::string_view key, const std::string& text) const;
    [[noreturn]] void FailKey(std::string_view key, const std::string& text) const;
    [[noreturn]] void FailAt(const toml::node& node, const std::string& text) const;
    [[noreturn]] void FailTable(const std::string& text) const;
    // For a required key that is missing: a stray key that looks like a misspelling of
    // it is the likelier fault, so that is reported; otherwise `text`, at the table.
    [[noreturn]] void FailMissing(std::string_view key, const std::string& text) const;
    SourcePlace PlaceOf(const toml::source_region& region) const;
    SourcePlace PlaceOfValue(std::string_view key) const;
    const std::string& label() const { return label_; }
    const std::string& file() const { return *file_; }

  private:
    const toml::node* Find(std::string_view key);
    template <class T>
    static std::string ChoiceList(std::initializer_list<std::pair<std::string_view, T>> c) {
        std::string out;
        std::size_t i = 0;
        for (auto& entry : c) {
            if (i++) out += i == c.size() ? " or " : ", ";
            out += "\"" + std::string(entry.first) + "\"";
        }
        return out;
    }

    const toml::table* table_;
    std::string label_;
    const std::string* file_;
    Diagnostics* diagnostics_;
    std::set<std::string, std::less<>> known_;
};

// Levenshtein distance, for "did you mean".
std::size_t EditDistance(std::string_view a, std::string_view b);

// The TOML name of a node's type, for messages: "a string", "an integer", ...
std::string DescribeType(const toml::node& node);

} // namespace vd::builder
