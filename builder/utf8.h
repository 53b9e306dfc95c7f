#pragma once
// UTF-8 code points in and out, shared by the project readers, source matching
// and the inspector's printing.
#include <cstddef>
#include <string>
#include <string_view>

namespace vd::builder {

// Decodes valid UTF-8 (the parser checked it); stray bytes decode as themselves.
template <class Visit> void ForEachCodePoint(std::string_view utf8, Visit visit) {
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        std::size_t end = i + 1 + extra < utf8.size() ? i + 1 + extra : utf8.size();
        for (std::size_t j = i + 1; j < end; ++j)
            c = (c << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        visit(c);
        i = end;
    }
}

inline std::u32string CodePoints(std::string_view utf8) {
    std::u32string out;
    ForEachCodePoint(utf8, [&](char32_t c) { out.push_back(c); });
    return out;
}

void AppendUtf8(std::string& out, char32_t c);
// Well-formed UTF-8: no stray or overlong sequences, no surrogates.
bool IsValidUtf8(std::string_view text);

} // namespace vd::builder
