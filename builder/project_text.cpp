/*
 * Converts UTF-8 to the stored byte forms and wraps the bytes in the engine's String. The
 * conversions walk the text by code point through ForEachCodePoint, and Cp1252Byte decides what
 * fits the code page. The Read functions fetch a key through TableReader, convert it and report
 * what does not fit at that key. Those ending in Bytes return plain bytes, and their String
 * counterparts only wrap that result.
 */
#include "project_text.h"

#include <array>
#include <cstdio>

namespace vd::builder {

namespace {

// Code page 1252 bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Outside 0x80 to 0x9F the byte equals the code point; inside, the table index gives it: U+20AC
// sits at index 0 and becomes 0x80, U+201C at index 19 becomes 0x93. The code points U+0080 to
// U+009F themselves yield nullopt.
std::optional<char> Cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

} // namespace

std::optional<std::string> ToCp1252(std::string_view utf8, char32_t* bad) {
    std::string out;
    out.reserve(utf8.size());
    bool ok = true;
    ForEachCodePoint(utf8, [&](char32_t c) {
        // The walk cannot be stopped from in here, so later characters are ignored; this keeps
        // *bad at the first one that does not fit.
        if (!ok) return;
        auto byte = Cp1252Byte(c);
        if (!byte) {
            ok = false;
            if (bad) *bad = c;
        } else
            out.push_back(*byte);
    });
    if (!ok) return std::nullopt;
    return out;
}

std::string ToCp1252Lossy(std::string_view utf8) {
    std::string out;
    ForEachCodePoint(utf8, [&](char32_t c) { out.push_back(Cp1252Byte(c).value_or('?')); });
    return out;
}

std::string ToNarrowPath(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(utf8);
    // "é" becomes the single byte 0xE9, while "ł" has no place in the code page and falls through
    // to the "|" form.
    if (auto cp = ToCp1252(utf8)) return *cp;
    return "|" + std::string(utf8);
}

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    ForEachCodePoint(utf8, [&](char32_t c) {
        // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose high bits
        // 0x3D give 0xD83D and low bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else
            out.push_back(static_cast<char16_t>(c));
    });
    return out;
}

String NarrowString(std::string_view bytes) {
    return String::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

String Utf16String(std::string_view utf8) {
    auto wide = ToUtf16(utf8);
    // The length is in bytes, two for each code unit, with no terminator counted.
    return String::FromBytes(wide.data(), static_cast<int32_t>(wide.size() * 2));
}

String BytesString(const void* data, std::size_t size) {
    return String::FromBytes(data, static_cast<int32_t>(size));
}

std::string DescribeChar(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    // Control characters are named by code alone, so they do not end up raw in a message.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return code;
    std::string shown = std::string(code) + " (\"";
    AppendUtf8(shown, c);
    return shown + "\")";
}

std::string ReadCp1252Bytes(TableReader& r, std::string_view key, std::string_view fallback) {
    auto text = r.Text(key);
    if (!text) {
        // A fallback that does not fit gives an empty string without an error, unlike text from
        // the file, which fails below.
        auto cp = ToCp1252(fallback);
        return cp ? *cp : std::string();
    }
    char32_t bad = 0;
    auto cp = ToCp1252(*text, &bad);
    if (!cp)
        r.FailValue(key, "\"" + std::string(key) + "\" holds " + DescribeChar(bad) +
                             ", which code page 1252 has no place for");
    return *cp;
}

std::string ReadNarrowPathBytes(TableReader& r, std::string_view key, std::string_view fallback) {
    auto text = r.Text(key);
    if (!text) return ToNarrowPath(fallback);
    // Only text from the file is checked, not the fallback. The check warns and reading goes on.
    CheckPathVariables(r, key, *text);
    return ToNarrowPath(*text);
}

String ReadCp1252(TableReader& r, std::string_view key, std::string_view fallback) {
    return NarrowString(ReadCp1252Bytes(r, key, fallback));
}

String ReadNarrowPath(TableReader& r, std::string_view key, std::string_view fallback) {
    return NarrowString(ReadNarrowPathBytes(r, key, fallback));
}

String ReadUtf16(TableReader& r, std::string_view key, std::string_view fallback) {
    return Utf16String(r.Text(key).value_or(std::string(fallback)));
}

String ReadUtf8(TableReader& r, std::string_view key, std::string_view fallback) {
    return NarrowString(r.Text(key).value_or(std::string(fallback)));
}

// Measures the converted size, so call it after conversion: "é" takes two bytes in UTF-8 but one
// in code page 1252. Exactly maxBytes still passes.
void CheckLength(TableReader& r, std::string_view key, std::size_t storedBytes,
                 std::size_t maxBytes) {
    if (storedBytes > maxBytes)
        r.FailValue(key, "\"" + std::string(key) + "\" is too long (" +
                             std::to_string(storedBytes) + " bytes stored; at most " +
                             std::to_string(maxBytes) + ")");
}

} // namespace vd::builder
