#pragma once
// File version texts. A version resource holds its strings per language and code
// page; the first entry of its translation table picks the string table, and
// 0409/04E4 (US English, Western) stands in when the table is missing.
#include <stdint.h>

#include "core/string.h"

namespace vd {

// "\StringFileInfo\LLLLCCCC\" + name (UTF-16), with language and code page from
// the first 4 bytes of the translation table (little-endian words).
String VersionStringKeyW(const void* translation, uint32_t len, const char16_t* name);

// Commas become dots and white space around every part goes ("1, 2, 3, 4" is
// "1.2.3.4"). With `pad` each part is left-padded with zeros to 10 characters, so
// that texts compare correctly as plain text. UTF-16 in and out.
String NormalizeVersionTextW(const String& raw, bool pad);

// Windows: the version resource of a file (the whole block), or false with the
// last error set.
bool ReadVersionResource(const String& pathW, String& block);
// Windows: the file's "FileVersion" text as above (UTF-16); empty when the file
// has no version resource or no such string (the last error says why).
String FileVersionTextW(const String& pathW, bool pad = false);
// The same in the narrow text form, for a narrow path.
String FileVersionText(const String& path, bool pad = false);

} // namespace vd
