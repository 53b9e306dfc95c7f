/*
 * Converts byte strings in code page 1252, UTF-16 or tagged UTF-8 into UTF-8 std::string values.
 * Cp1252ToUtf8 and Utf16ToUtf8 do the decoding and hand code points to AppendUtf8; the functions
 * taking a String choose between them, by fixed form, by a leading "|" or by a byte-order mark.
 * Bytes already tagged as UTF-8 are copied without a check. No state is kept between calls.
 */
#include "inspect_text.h"

#include "utf8.h"

#include <algorithm>

namespace vd::builder {
namespace {

// Code page 1252's 0x80-0x9F; 0 marks the five undefined bytes, which map to
// the C1 control of the same value as the system's converter does.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::string Cp1252ToUtf8(const std::uint8_t* p, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t c = p[i];
        // 0x80 becomes U+20AC through the table, while 0x81 has a 0 entry and stays U+0081.
        if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80]) c = kCp1252High[c - 0x80];
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf16ToUtf8(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::string out;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        return bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i] | p[i + 1] << 8);
    };
    // Stops when fewer than two bytes remain, so an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        std::uint32_t u = unit(i);
        // A pair needs four bytes, hence the i + 3 bound. D83D DE00 gives 0x10000 + 0xF400 + 0x200
        // = U+1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
            std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Only this one unit is consumed, so the unit after an unpaired surrogate is still decoded
        // by itself.
        AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

std::string Narrow(const String& s) {
    return Cp1252ToUtf8(s.Bytes(), static_cast<std::size_t>(s.Length()));
}

std::string Wide(const String& s) {
    return Utf16ToUtf8(s.Bytes(), static_cast<std::size_t>(s.Length()));
}

std::string Utf8(const String& s) {
    return std::string(reinterpret_cast<const char*>(s.Bytes()),
                       static_cast<std::size_t>(s.Length()));
}

std::string NarrowPath(const String& s) {
    return NarrowPathText(std::string_view(reinterpret_cast<const char*>(s.Bytes()),
                                           static_cast<std::size_t>(s.Length())));
}

std::string NarrowPathText(std::string_view bytes) {
    if (!bytes.empty() && bytes[0] == '|') return std::string(bytes.substr(1));
    return Cp1252ToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string FirewallRulesText(const String& s) {
    std::string_view rest(reinterpret_cast<const char*>(s.Bytes()),
                          static_cast<std::size_t>(s.Length()));
    std::string out;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        // The line keeps its "\n", so the output has the same line breaks; a last line without one
        // takes the rest.
        end = end == std::string_view::npos ? rest.size() : end + 1;
        std::string_view line = rest.substr(0, end);
        // Without a semicolon the whole line, newline included, counts as the first field, and the
        // second append adds nothing.
        std::size_t semicolon = std::min(line.find(';'), line.size());
        out += NarrowPathText(line.substr(0, semicolon));
        out += Cp1252ToUtf8(reinterpret_cast<const std::uint8_t*>(line.data()) + semicolon,
                            line.size() - semicolon);
        rest.remove_prefix(end);
    }
    return out;
}

std::string DocumentText(const String& s) {
    const std::uint8_t* b = s.Bytes();
    std::size_t n = static_cast<std::size_t>(s.Length());
    // The mark itself is skipped in each case. Text shorter than a mark falls through to code page
    // 1252.
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return Utf16ToUtf8(b + 2, n - 2, false);
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return Utf16ToUtf8(b + 2, n - 2, true);
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return std::string(reinterpret_cast<const char*>(b + 3), n - 3);
    return Cp1252ToUtf8(b, n);
}

} // namespace vd::builder
