#pragma once
// The text forms the package stores, made from the UTF-8 of the project file:
// code page 1252 for the engine's narrow texts, the narrow path form (ASCII, else
// code page 1252 when it holds every character, else "|" and UTF-8) for paths,
// UTF-16 for wide fields. The readers fail with the value's position when a text
// cannot take the form its field needs.
#include "toml_reader.h"
#include "utf8.h"

#include "core/string.h"

#include <optional>
#include <string>
#include <string_view>

namespace vd::builder {

// Code page 1252 bytes; nullopt when a character has no place there (*bad gets it).
std::optional<std::string> ToCp1252(std::string_view utf8, char32_t* bad = nullptr);
// The same with "?" for what code page 1252 lacks, as Windows converts.
std::string ToCp1252Lossy(std::string_view utf8);
// ASCII as it is, else code page 1252 when possible, else "|" followed by the UTF-8.
std::string ToNarrowPath(std::string_view utf8);
// UTF-16 code units (the TOML parser has already checked the UTF-8).
std::u16string ToUtf16(std::string_view utf8);

String NarrowString(std::string_view bytes);
String Utf16String(std::string_view utf8);
String BytesString(const void* data, std::size_t size);

// "U+0142 ("ł")" for messages.
std::string DescribeChar(char32_t c);

// Field readers: absent keys give `fallback`.
String ReadCp1252(TableReader& r, std::string_view key, std::string_view fallback = {});
String ReadNarrowPath(TableReader& r, std::string_view key, std::string_view fallback = {});
String ReadUtf16(TableReader& r, std::string_view key, std::string_view fallback = {});
String ReadUtf8(TableReader& r, std::string_view key, std::string_view fallback = {});
// The code page 1252 bytes themselves, for texts the builder joins up.
std::string ReadCp1252Bytes(TableReader& r, std::string_view key, std::string_view fallback = {});
std::string ReadNarrowPathBytes(TableReader& r, std::string_view key,
                                std::string_view fallback = {});

// Warns of each %Name% in the path or command `text` that is neither the installer's
// variable nor a usual Windows environment variable; returns how many.
std::size_t CheckPathVariables(const TableReader& r, std::string_view key, std::string_view text);

// Fails unless `text` is at most `maxBytes` long once stored.
void CheckLength(TableReader& r, std::string_view key, std::size_t storedBytes,
                 std::size_t maxBytes);

} // namespace vd::builder
