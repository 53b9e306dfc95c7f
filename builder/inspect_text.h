#pragma once
// Turning the package's texts into UTF-8 for printing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/string.h"

namespace vd::builder {

// Code page 1252 bytes.
std::string Cp1252ToUtf8(const std::uint8_t* p, std::size_t n);
// UTF-16 code units, little- or big-endian; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::uint8_t* p, std::size_t n, bool bigEndian = false);

// The fields of InstallSettings by the form their comment names.
std::string Narrow(const String& s); // code page 1252
std::string Wide(const String& s);   // UTF-16
std::string Utf8(const String& s);   // UTF-8, as it stands
// The narrow text form of paths: "|" then UTF-8, else code page 1252.
std::string NarrowPath(const String& s);
std::string NarrowPathText(std::string_view bytes);
// Firewall rules: each line's first field (a port or a program) is a narrow path,
// the rest code page 1252.
std::string FirewallRulesText(const String& s);
// A licence or read-me text: a UTF-16 or UTF-8 byte-order mark says which form,
// otherwise code page 1252.
std::string DocumentText(const String& s);

} // namespace vd::builder
