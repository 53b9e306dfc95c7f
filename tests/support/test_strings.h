#pragma once
// The tests' conversions between the engine's String and the standard strings,
// named for the form they read or make: U16 (UTF-16 units), BytesOf (the raw
// bytes, whatever form they hold), Utf8 (UTF-16 text as UTF-8), and the way back.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "core/string.h"
#include "core/vector.h"

// The whole UTF-16 units of `s` (an odd last byte is left out).
inline std::u16string U16(const vd::String& s) {
    return std::u16string(s.WStr(), size_t(s.LengthW()));
}
// The bytes of `s`.
inline std::string BytesOf(const vd::String& s) {
    return std::string(s.CStr(), size_t(s.Length()));
}
// The UTF-16 text of `s` as UTF-8.
inline std::string Utf8(const vd::String& s) {
    return vd::Utf8FromUtf16(s.WStr(), s.LengthW()).CStr();
}
inline std::string Utf8(const std::u16string& s) {
    return vd::Utf8FromUtf16(s.c_str(), int32_t(s.size())).CStr();
}
// A String of these UTF-16 units.
inline vd::String FromU16(const std::u16string& s) {
    return vd::String(s.c_str(), int32_t(s.size()));
}
// A String of these bytes.
inline vd::String FromBytes(const std::string& s) {
    return vd::String(s.c_str(), int32_t(s.size()));
}
// UTF-8 text as a UTF-16 String.
inline vd::String FromUtf8(const std::string& s) {
    return vd::Utf16FromUtf8(s.c_str(), int32_t(s.size()));
}
// The UTF-16 texts as UTF-8, joined by " | ", so a whole list compares at once.
inline std::string Joined(const vd::Vector<vd::String>& texts) {
    std::string out;
    for (int32_t i = 0; i < texts.Count(); i++)
        out += (i ? " | " : "") + Utf8(texts[i]);
    return out;
}
