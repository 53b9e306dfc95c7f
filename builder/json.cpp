/*
 * Writes indented JSON to a stream as the calls arrive, without building a tree. Each value first
 * goes through BeforeValue, which places the comma and line break from two pieces of state: a
 * stack with one flag per open container, and whether a key was just written. The caller must
 * balance Begin and End calls and follow each Key with one value, as nothing here checks it.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vd::builder {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t Utf8Sequence(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i + k) & 0x3F);
    }
    // Smallest code point for each length, which rejects overlong forms: C0 80 decodes to 0, below
    // 0x80.
    static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

} // namespace

std::string JsonQuote(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = Utf8Sequence(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that starts no valid sequence
            // Skips one byte only, so a valid sequence right after a bad byte is kept.
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(s.substr(i, n));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char* const kShort[] = {"\\b", "\\t", "\\n", nullptr, "\\f", "\\r"};
            if (c >= 8 && c <= 13 && kShort[c - 8]) {
                out += kShort[c - 8];
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        } else {
            out += static_cast<char>(c);
        }
        i += n;
    }
    return out + "\"";
}

void JsonWriter::Newline() {
    out_ << '\n' << std::string(2 * hasItems_.size(), ' ');
}

// A value after a key stays on the key's line, and a top-level value gets no separator. Otherwise
// the container's flag says whether a comma is due.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasItems_.empty()) return;
    if (hasItems_.back()) out_ << ',';
    hasItems_.back() = true;
    Newline();
}

void JsonWriter::Open(char c) {
    BeforeValue();
    out_ << c;
    hasItems_.push_back(false);
}

void JsonWriter::Close(char c) {
    bool any = hasItems_.back();
    // Popped before Newline so that the bracket lines up with the parent's indentation. An empty
    // container gets no line break and prints as {} or []. At least one container must be open
    // here.
    hasItems_.pop_back();
    if (any) Newline();
    out_ << c;
    if (hasItems_.empty()) out_ << '\n';
}

void JsonWriter::BeginObject() {
    Open('{');
}
void JsonWriter::EndObject() {
    Close('}');
}
void JsonWriter::BeginArray() {
    Open('[');
}
void JsonWriter::EndArray() {
    Close(']');
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ << JsonQuote(name) << ": ";
    // The key has already written the comma and indentation, so the next BeforeValue must write
    // neither.
    afterKey_ = true;
}

void JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    out_ << JsonQuote(utf8);
}

void JsonWriter::Int(std::int64_t v) {
    BeforeValue();
    out_ << v;
}

void JsonWriter::UInt(std::uint64_t v) {
    BeforeValue();
    out_ << v;
}

void JsonWriter::Double(double v) {
    BeforeValue();
    if (!std::isfinite(v)) {
        out_ << "null"; // JSON has no NaN or infinity
        return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v); // shortest form that reads back exactly
    out_ << std::string_view(buf, r.ptr - buf);
}

void JsonWriter::Bool(bool v) {
    BeforeValue();
    out_ << (v ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeValue();
    out_ << "null";
}

} // namespace vd::builder
