#pragma once
// The bytes of a batch file the command processor runs. It reads a batch in
// the console's code page, so the file's first line sets that code page: UTF-8
// where the console can run it (Windows 7 and later) and the text needs it,
// else Windows-1252. Portable.
#include "core/string.h"

namespace vd {

// `text` is UTF-16. With a character above 127 on Windows 7 or later:
// "@chcp 65001 >nul\r\n" and the text in UTF-8; otherwise "@chcp 1252 >nul\r\n"
// and the text in code page 1252, "?" for what that lacks.
String EncodeBatchText(const String& text, bool windows7OrLater);

} // namespace vd
