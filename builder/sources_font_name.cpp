// The display name of a font file, from its "name" table, for the font list in the
// registry ("Example Sans Bold (TrueType)"), so vendors need not type it.
#include "sources.h"

#include "project_text.h"

#include <fstream>

namespace vd::builder {

namespace {

std::uint32_t Big32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | b[at + 2] << 8 | b[at + 3];
}
std::uint16_t Big16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::string Utf8FromUtf16Be(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        char32_t c = Big16(b, at + i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
            char32_t low = Big16(b, at + i + 2);
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (c < 0x20 || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

// The full name (name id 4) of the font whose table directory starts at `font`;
// Windows names in US English first, then any Windows name, then a Macintosh one.
std::optional<std::string> FullName(const std::vector<std::uint8_t>& b, std::size_t font) {
    std::uint16_t tables = Big16(b, font + 4);
    std::size_t name = 0;
    for (std::uint16_t i = 0; i < tables; ++i) {
        std::size_t record = font + 12 + 16u * i;
        if (record + 16 > b.size()) return std::nullopt;
        if (Big32(b, record) == 0x6E616D65) name = Big32(b, record + 8); // "name"
    }
    if (name == 0 || name + 6 > b.size()) return std::nullopt;
    std::uint16_t count = Big16(b, name + 2);
    std::size_t strings = name + Big16(b, name + 4);
    std::optional<std::string> windows, mac;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::size_t r = name + 6 + 12u * i;
        if (r + 12 > b.size()) break;
        std::uint16_t platform = Big16(b, r), language = Big16(b, r + 4), id = Big16(b, r + 6);
        std::size_t length = Big16(b, r + 8), offset = strings + Big16(b, r + 10);
        if (id != 4 || offset + length > b.size()) continue;
        if (platform == 3 && (!windows || language == 0x409))
            windows = Utf8FromUtf16Be(b, offset, length);
        if (platform == 1 && !mac)
            mac = std::string(b.begin() + offset, b.begin() + offset + length);
    }
    if (windows && !windows->empty()) return windows;
    if (mac && !mac->empty() && ToCp1252(*mac)) return mac;
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReadFontDisplayName(const std::filesystem::path& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size < 12 || size > (64u << 20)) return std::nullopt;
    std::vector<std::uint8_t> b;
    try {
        b = ReadWholeFile(path, size);
    } catch (const SourceError&) {
        return std::nullopt;
    }
    std::uint32_t tag = Big32(b, 0);
    std::size_t font = 0;
    if (tag == 0x74746366)
        font = Big32(b, 12); // "ttcf": a collection; its first font names it
    else if (tag != 0x00010000 && tag != 0x4F54544F && tag != 0x74727565)
        return std::nullopt;
    auto name = FullName(b, font);
    if (!name) return std::nullopt;
    bool openType = Big32(b, font) == 0x4F54544F; // "OTTO": outlines in CFF
    return *name + (openType ? " (OpenType)" : " (TrueType)");
}

} // namespace vd::builder
