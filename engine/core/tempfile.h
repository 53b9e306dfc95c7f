#pragma once
// The temporary folder and new temporary files (Windows).
#include "core/string.h"

namespace vd {

// Always with a trailing backslash; "c:\temp\" when the system names none.
String TempFolder();

// Creates a new empty file in `folder` (null or empty: the temporary folder) and
// returns its name, empty on failure. When the folder fails the temporary folder is
// tried, unless kTempNoFallback. With `extension` (".ext" or "ext") the file is
// renamed to end with it; when no rename works, the created name comes back as it is.
constexpr int kTempNoFallback = 1;
String NewTempFileName(const char16_t* folder, const char16_t* extension = nullptr, int flags = 0);

// A new empty temporary file whose name ends with `extension`; empty on failure.
String NewTempFileWithExtension(const char16_t* extension);

} // namespace vd
