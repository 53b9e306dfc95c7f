/*
 * Reads TOML project files and reports mistakes with file, line and column. TomlDocument checks
 * the size, runs PreScan and only then hands the text to the parser; a TableReader then reads one
 * table by typed getters that throw ProjectError on a wrong type or range. Each getter also
 * records its key as known, so Finish, called after the last read, can report the keys nobody
 * asked for and suggest a near name. With a Diagnostics object, failing array entries and stray
 * keys are collected so that one run shows several errors; without one, the first error ends the
 * reading.
 */
#include "toml_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace vd::builder {

// The base class is built first, so FormatError reads `place` and `text` before the members move
// them away.
ProjectError::ProjectError(SourcePlace place, std::string text)
    : std::runtime_error(FormatError(place, text)), place_(std::move(place)),
      text_(std::move(text)) {}

// Acts as its own first error for code that catches only ProjectError. `all` must not be empty:
// at(0) would throw std::out_of_range. The base copies that entry before the list is moved.
ProjectErrors::ProjectErrors(std::vector<Diagnostic> all, std::size_t omitted)
    : ProjectError(all.at(0).place, all.at(0).text), all_(std::move(all)), omitted_(omitted) {}

// A ProjectErrors is taken apart into its single errors, so lists collected at an inner level join
// this one under the same cap. Its omitted count is added to those dropped here, which keeps the
// total right.
void Diagnostics::Error(const ProjectError& e) {
    if (auto many = dynamic_cast<const ProjectErrors*>(&e)) {
        for (auto& d : many->all())
            Error(ProjectError(d.place, d.text));
        omitted_ += many->omitted();
        return;
    }
    // Errors past the cap are only counted. Warnings have no such cap.
    if (errors_.size() >= kMaxErrors)
        ++omitted_;
    else
        errors_.push_back({e.place(), e.text()});
}

void Diagnostics::Warn(SourcePlace place, std::string text) {
    warnings_.push_back({std::move(place), std::move(text)});
}

// Throws a copy and leaves the collected errors in place; warnings alone never make it throw. Call
// it once everything that can be checked has been checked.
void Diagnostics::ThrowIfErrors() const {
    if (!errors_.empty()) throw ProjectErrors(errors_, omitted_);
}

namespace {

std::string FormatDiagnostic(const SourcePlace& place, const char* level, const std::string& text) {
    if (place.line == 0) return place.file + ": " + level + ": " + text;
    return place.file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
           ": " + level + ": " + text;
}

} // namespace

std::string FormatError(const SourcePlace& place, const std::string& text) {
    return FormatDiagnostic(place, "error", text);
}

std::string FormatWarning(const SourcePlace& place, const std::string& text) {
    return FormatDiagnostic(place, "warning", text);
}

namespace {

// Checks what the parser would stumble over outside strings and comments, before it
// sees the text. Dots: each dot of a dotted key opens one more table level and the
// parser recurses per level (floats spend the budget too, harmlessly). Characters
// beyond ASCII: TOML allows them only in strings and comments, and the parser's test
// for Unicode blanks runs into undefined behaviour on some of them.
void PreScan(std::string_view text, const std::string& shown) {
    enum { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral } state = Normal;
    std::size_t dots = 0;
    std::uint32_t line = 1, column = 0;
    // The mark is skipped because its first byte, 0xEF, would otherwise be refused as a character
    // beyond ASCII outside a string.
    std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; // a byte-order mark
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        // UTF-8 continuation bytes do not count, so the column is in characters, starting at 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
        if (c == '\n') {
            ++line;
            column = 0;
            // Comments and single-line strings end with the line even when the closing quote is
            // missing. That error is left for the parser to report; here it must not hide the
            // lines that follow.
            if (state == Comment || state == Basic || state == Literal) state = Normal;
            continue;
        }
        auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
        switch (state) {
        // Triple quotes are tested before single ones, as """ would otherwise look like an empty
        // string followed by the start of another.
        case Normal:
            if (c == '#')
                state = Comment;
            else if (starts("\"\"\""))
                state = MultiBasic, i += 2, column += 2;
            else if (starts("'''"))
                state = MultiLiteral, i += 2, column += 2;
            else if (c == '"')
                state = Basic;
            else if (c == '\'')
                state = Literal;
            else if (static_cast<unsigned char>(c) >= 0x80)
                throw ProjectError({shown, line, column},
                                   "characters beyond ASCII belong in quoted strings or comments");
            else if (c == '.' && ++dots > kMaxTomlDots)
                throw ProjectError({shown, line, column},
                                   "too many dotted keys or decimal points (more than " +
                                       std::to_string(kMaxTomlDots) + ")");
            break;
        case Basic:
        case MultiBasic:
            if (c == '\\') {
                // The line feed is left for the next round, which counts the line.
                if (i + 1 < text.size() && text[i + 1] == '\n') continue; // line ending escape
                // Steps over the escaped character, so the quote in \" does not end the string.
                ++i, ++column;
            } else if (state == Basic && c == '"')
                state = Normal;
            else if (state == MultiBasic && starts("\"\"\""))
                state = Normal, i += 2, column += 2;
            break;
        case Literal:
            if (c == '\'') state = Normal;
            break;
        case MultiLiteral:
            if (starts("'''")) state = Normal, i += 2, column += 2;
            break;
        case Comment:
            break;
        }
    }
}

// Drops everything from " (TOML_" on and starts the message in lower case, since it is printed
// after "error: ".
std::string TidyParserMessage(std::string text) {
    // The parser names its compile-time limit; the user needs only the number.
    auto macro = text.find(" (TOML_");
    if (macro != std::string::npos) text.erase(macro);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

// The order matters: the size limit bounds the work of the scan, and the scan must pass before the
// parser sees the text. Parser errors come out as ProjectError, with their position kept.
TomlDocument TomlDocument::ParseText(std::string_view text, const std::string& shown) {
    if (text.size() > kMaxTomlBytes)
        throw ProjectError({shown}, "file is larger than " +
                                        std::to_string(kMaxTomlBytes / (1024 * 1024)) + " MiB");
    PreScan(text, shown);
    TomlDocument doc;
    // Held by shared pointer, as is the table, so both keep their addresses when the document is
    // copied or moved. A TableReader stores bare pointers to such objects.
    doc.name_ = std::make_shared<const std::string>(shown);
    try {
        doc.root_ = std::make_shared<toml::table>(toml::parse(text, std::string_view(shown)));
    } catch (const toml::parse_error& e) {
        auto begin = e.source().begin;
        throw ProjectError({shown, begin.line, begin.column},
                           TidyParserMessage(std::string(e.description())));
    }
    return doc;
}

TomlDocument TomlDocument::ParseFile(const std::filesystem::path& path, const std::string& shown) {
    std::error_code ec;
    // Opening a folder can succeed on some systems and fail only on reading, so it is named here
    // with a clearer message. An error in `ec` counts as "not a folder" and leaves the report to
    // the open below.
    if (std::filesystem::is_directory(path, ec))
        throw ProjectError({shown}, "is a folder, not a project file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProjectError({shown}, std::string("cannot open file: ") + std::strerror(errno));
    std::string text;
    char buffer[65536];
    // The last chunk is usually short, which fails the read but still leaves bytes to take. A file
    // of 70000 bytes arrives as 65536 and then 4464; the next read gives none and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked while reading, not from a size asked for beforehand, so a file that grows or has
        // no fixed size is stopped as well.
        if (text.size() > kMaxTomlBytes)
            throw ProjectError({shown}, "file is larger than " +
                                            std::to_string(kMaxTomlBytes / (1024 * 1024)) + " MiB");
    }
    if (in.bad())
        throw ProjectError({shown}, std::string("cannot read file: ") + std::strerror(errno));
    return ParseText(text, shown);
}

// The wording follows "not " in error messages, hence the articles.
std::string DescribeType(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::string:
        return "a string";
    case toml::node_type::integer:
        return "an integer";
    case toml::node_type::floating_point:
        return "a decimal number";
    case toml::node_type::boolean:
        return "a boolean";
    case toml::node_type::table:
        return "a table";
    case toml::node_type::array:
        return "an array";
    case toml::node_type::date:
        return "a date";
    case toml::node_type::time:
        return "a time";
    case toml::node_type::date_time:
        return "a date-time";
    default:
        return "nothing";
    }
}

// Keeps pointers to the table, the file name and the diagnostics, so all of them must outlive the
// reader. The label is used in messages about unknown keys. `diagnostics` may be null: warnings
// are then dropped and stray keys throw.
TableReader::TableReader(const toml::table& table, std::string label, const std::string& file,
                         Diagnostics* diagnostics)
    : table_(&table), label_(std::move(label)), file_(&file), diagnostics_(diagnostics) {}

void TableReader::Warn(std::string_view key, const std::string& text) const {
    Warn(PlaceOfValue(key), text);
}

void TableReader::Warn(const SourcePlace& place, const std::string& text) const {
    if (diagnostics_) diagnostics_->Warn(place, text);
}

// Does not mark the key as known. A key that is only tested with Has is still reported by Finish.
bool TableReader::Has(std::string_view key) const {
    return table_->contains(key);
}

// The getters come through here. The key is recorded even when it is absent, so it can serve as a
// suggestion for a misspelt one. Returns null when the table lacks it.
const toml::node* TableReader::Find(std::string_view key) {
    known_.emplace(key);
    return table_->get(key);
}

SourcePlace TableReader::PlaceOf(const toml::source_region& region) const {
    return {*file_, region.begin.line, region.begin.column};
}

// An absent key has no place of its own, so the table's is used.
SourcePlace TableReader::PlaceOfValue(std::string_view key) const {
    auto node = table_->get(key);
    return node ? PlaceOf(node->source()) : PlaceOf(table_->source());
}

void TableReader::FailAt(const toml::node& node, const std::string& text) const {
    throw ProjectError(PlaceOf(node.source()), text);
}

void TableReader::FailValue(std::string_view key, const std::string& text) const {
    throw ProjectError(PlaceOfValue(key), text);
}

// Points at the key instead of its value, for complaints about the name itself.
void TableReader::FailKey(std::string_view key, const std::string& text) const {
    auto it = table_->find(key);
    if (it != table_->end()) throw ProjectError(PlaceOf(it->first.source()), text);
    throw ProjectError(PlaceOf(table_->source()), text);
}

void TableReader::FailTable(const std::string& text) const {
    throw ProjectError(PlaceOf(table_->source()), text);
}

namespace {
// Being noreturn, it lets the getters use their pointer right after the check; FailAt must
// therefore keep throwing in every case.
[[noreturn]] void WrongType(const TableReader& r, const toml::node& n, std::string_view key,
                            const std::string& wanted) {
    r.FailAt(n, "\"" + std::string(key) + "\" must be " + wanted + ", not " + DescribeType(n));
}
} // namespace

// Absent gives nullopt, while an empty string is a value like any other.
std::optional<std::string> TableReader::Text(std::string_view key) {
    auto node = Find(key);
    if (!node) return std::nullopt;
    auto text = node->as_string();
    if (!text) WrongType(*this, *node, key, "a string");
    // TOML can write a NUL as an escape, and code that treats the text as a C string would stop
    // there.
    if (text->get().find('\0') != std::string::npos)
        FailAt(*node, "\"" + std::string(key) + "\" must not contain a NUL character");
    return text->get();
}

std::string TableReader::Text(std::string_view key, std::string_view fallback) {
    auto text = Text(key);
    return text ? *text : std::string(fallback);
}

std::optional<bool> TableReader::OptionalBool(std::string_view key) {
    auto node = Find(key);
    if (!node) return std::nullopt;
    auto value = node->as_boolean();
    if (!value) WrongType(*this, *node, key, "true or false");
    return value->get();
}

bool TableReader::Bool(std::string_view key, bool fallback) {
    return OptionalBool(key).value_or(fallback);
}

// Both bounds are inclusive, and a value outside them is an error, not clamped.
std::optional<std::int64_t> TableReader::OptionalInteger(std::string_view key, std::int64_t min,
                                                         std::int64_t max) {
    auto node = Find(key);
    if (!node) return std::nullopt;
    auto value = node->as_integer();
    if (!value) WrongType(*this, *node, key, "an integer");
    if (value->get() < min || value->get() > max)
        FailAt(*node, "\"" + std::string(key) + "\" must be from " + std::to_string(min) + " to " +
                          std::to_string(max));
    return value->get();
}

// The fallback skips the range check, so it may lie outside min and max to mean "not set".
std::int64_t TableReader::Integer(std::string_view key, std::int64_t fallback, std::int64_t min,
                                  std::int64_t max) {
    return OptionalInteger(key, min, max).value_or(fallback);
}

// Whole numbers are taken too, so "scale = 2" works like "scale = 2.0". The fallback is returned
// unchecked.
double TableReader::Float(std::string_view key, double fallback, double min, double max) {
    auto node = Find(key);
    if (!node) return fallback;
    double value;
    if (auto f = node->as_floating_point())
        value = f->get();
    else if (auto i = node->as_integer())
        value = static_cast<double>(i->get());
    else
        WrongType(*this, *node, key, "a number");
    // TOML has inf and nan. A NaN would slip through both comparisons, which are false for it, so
    // it needs the finite test.
    if (!std::isfinite(value) || value < min || value > max) {
        auto shown = [](double d) {
            auto s = std::to_string(d);
            // The zeros go first and then a bare point: "0.500000" becomes "0.5" and "2.000000"
            // becomes "2". The point stops the trimming, so "100.000000" keeps its 100.
            s.erase(s.find_last_not_of('0') + 1);
            if (s.back() == '.') s.pop_back();
            return s;
        };
        FailAt(*node,
               "\"" + std::string(key) + "\" must be from " + shown(min) + " to " + shown(max));
    }
    return value;
}

// Takes a date, a time or both, and hasDate and hasTime tell which were given. Fractions of a
// second are dropped. A date-time without an offset is kept as written; one with an offset is
// converted to UTC.
std::optional<TomlStamp> TableReader::Stamp(std::string_view key) {
    auto node = Find(key);
    if (!node) return std::nullopt;
    TomlStamp stamp;
    auto setDate = [&](const toml::date& d) {
        stamp.hasDate = true;
        stamp.year = d.year, stamp.month = d.month, stamp.day = d.day;
    };
    auto setTime = [&](const toml::time& t) {
        stamp.hasTime = true;
        stamp.hour = t.hour, stamp.minute = t.minute, stamp.second = t.second;
    };
    if (auto d = node->as_date())
        setDate(d->get());
    else if (auto t = node->as_time())
        setTime(t->get());
    else if (auto dt = node->as_date_time()) {
        toml::date_time v = dt->get();
        if (v.offset) {
            // Shift to UTC through the day count, so month and year borders come out right.
            auto days = std::chrono::sys_days(std::chrono::year_month_day(
                std::chrono::year(v.date.year), std::chrono::month(v.date.month),
                std::chrono::day(v.date.day)));
            auto when = std::chrono::sys_seconds(days) + std::chrono::hours(v.time.hour) +
                        std::chrono::minutes(v.time.minute) + std::chrono::seconds(v.time.second) -
                        std::chrono::minutes(v.offset->minutes);
            // Splits the shifted moment back into day and time. 2024-01-01T00:30:00+02:00 loses
            // 120 minutes and becomes 2023-12-31 22:30:00.
            auto day = std::chrono::floor<std::chrono::days>(when);
            std::chrono::year_month_day ymd(day);
            std::chrono::hh_mm_ss hms(when - day);
            v.date = {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day())};
            v.time = {static_cast<unsigned>(hms.hours().count()),
                      static_cast<unsigned>(hms.minutes().count()),
                      static_cast<unsigned>(hms.seconds().count())};
        }
        setDate(v.date);
        setTime(v.time);
    } else
        WrongType(*this, *node, key, "a date, a time or a date-time");
    return stamp;
}

// A lone string counts as a list of one. An empty array gives an empty list, which callers can
// tell from the nullopt of an absent key.
std::optional<std::vector<std::string>> TableReader::TextList(std::string_view key) {
    auto node = Find(key);
    if (!node) return std::nullopt;
    // Goes through Text so that the NUL check applies here too.
    if (node->is_string()) return std::vector<std::string>{*Text(key)};
    auto array = node->as_array();
    if (!array) WrongType(*this, *node, key, "a string or an array of strings");
    std::vector<std::string> out;
    for (auto& item : *array) {
        auto text = item.as_string();
        // The error points at the offending item, not at the start of the array.
        if (!text)
            FailAt(item, "\"" + std::string(key) + "\" must hold only strings, not " +
                             DescribeType(item));
        if (text->get().find('\0') != std::string::npos)
            FailAt(item, "\"" + std::string(key) + "\" must not contain a NUL character");
        out.push_back(text->get());
    }
    return out;
}

// The new reader has its own set of known keys, so it needs its own Finish call; finishing the
// parent does not look inside the child.
std::optional<TableReader> TableReader::Table(std::string_view key, const std::string& label) {
    auto node = Find(key);
    if (!node) return std::nullopt;
    auto table = node->as_table();
    if (!table) WrongType(*this, *node, key, "a table");
    return TableReader(*table, label, *file_, diagnostics_);
}

// Checks only that the value is an array; the items are left to the caller. Null means the key is
// absent.
const toml::array* TableReader::Array(std::string_view key) {
    auto node = Find(key);
    if (!node) return nullptr;
    auto array = node->as_array();
    if (!array) WrongType(*this, *node, key, "an array");
    return array;
}

void TableReader::ForEachTable(std::string_view key, std::size_t maxCount,
                               const std::function<void(TableReader&, std::size_t)>& visit) {
    auto node = Find(key);
    if (!node) return;
    auto array = node->as_array();
    if (!array) WrongType(*this, *node, key, "an array of tables ([[" + std::string(key) + "]])");
    // Tested before the first visit, so nothing is processed from a list that is too long. The
    // error points at the first entry over the limit, which exists because the size is larger than
    // maxCount.
    if (array->size() > maxCount)
        FailAt((*array)[maxCount], "too many [[" + std::string(key) + "]] entries (at most " +
                                       std::to_string(maxCount) + ")");
    for (std::size_t i = 0; i < array->size(); ++i) {
        auto table = (*array)[i].as_table();
        if (!table)
            FailAt((*array)[i], "[[" + std::string(key) + "]] entries must be tables, not " +
                                    DescribeType((*array)[i]));
        TableReader entry(*table, "[[" + std::string(key) + "]]", *file_, diagnostics_);
        if (!diagnostics_) {
            visit(entry, i);
            entry.Finish();
            continue;
        }
        // The entries are independent: one that fails leaves the next to be checked.
        try {
            // Finish runs only if the visit succeeds. A visit that fails midway has not asked for
            // all its keys yet, and the rest would be reported as unknown.
            visit(entry, i);
            entry.Finish();
        } catch (const ProjectError& e) {
            diagnostics_->Error(e);
        }
    }
}

// For tables whose keys are free names: every key is marked as known, so Finish has nothing to
// report in such a table.
void TableReader::ForEachKey(
    const std::function<void(const toml::key&, const toml::node&)>& visit) {
    for (auto&& [key, node] : *table_) {
        known_.emplace(key.str());
        visit(key, node);
    }
}

// Counts the insertions, deletions and replacements that turn `a` into `b`, byte by byte. "vesion"
// to "version" costs 1; two swapped letters, as in "nmae" for "name", cost 2.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // One row replaces the full table. `diagonal` keeps the value up and to the left, which row[j
    // - 1] has already overwritten. For "ab" and "b" the last cell goes 1, 1, 1, so the distance
    // is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Throws in either case: at a similar key if there is one, otherwise at the table with the given
// text. A key counts as a likely misspelling only while it has not been asked for, so keys with
// similar names should be read before this is called.
void TableReader::FailMissing(std::string_view key, const std::string& text) const {
    for (auto&& [k, node] : *table_) {
        if (known_.count(k.str()) || k.str().size() >= 64 || EditDistance(k.str(), key) > 2)
            continue;
        throw ProjectError(PlaceOf(k.source()), "unknown key \"" + std::string(k.str()) + "\" in " +
                                                    label_ + " (did you mean \"" +
                                                    std::string(key) + "\"?)");
    }
    FailTable(text);
}

// Call this after the last read, since a key not asked for by then counts as unknown. Without
// diagnostics the first stray key in the file throws; with them each one is reported.
void TableReader::Finish() const {
    // Stray keys in file order, not in the table's sorted order.
    std::vector<const toml::key*> stray;
    for (auto&& [key, node] : *table_)
        if (!known_.count(key.str())) stray.push_back(&key);
    std::sort(stray.begin(), stray.end(), [](const toml::key* a, const toml::key* b) {
        auto x = a->source().begin, y = b->source().begin;
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    for (const toml::key* key : stray) {
        std::string text = "unknown key \"" + std::string(key->str()) + "\" in " + label_;
        std::string best;
        // Starting at 3 with a strict comparison accepts at most two edits, and the first of
        // equally near names is kept.
        std::size_t bestDistance = 3;
        if (key->str().size() < 64) // the distance is quadratic; real keys are short
            for (auto& known : known_) {
                auto d = EditDistance(key->str(), known);
                if (d < bestDistance) bestDistance = d, best = known;
            }
        if (!best.empty()) text += " (did you mean \"" + best + "\"?)";
        ProjectError error(PlaceOf(key->source()), text);
        if (!diagnostics_) throw error;
        diagnostics_->Error(error);
    }
}

} // namespace vd::builder
