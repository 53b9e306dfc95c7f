#pragma once
// What the folder pages decide from the text being typed, before any window is
// involved: whether a Start-menu folder name may be taken, and which drive a
// typed folder is on (for its free space).
#include "core/string.h"

namespace vd {

// A Start-menu folder name (UTF-16): none of / " < > | * ? : ; and no empty
// sub-folder (no leading backslash, no two in a row). An empty name is allowed:
// the shortcuts then go into the Programs folder itself.
bool StartMenuNameAllowed(const String& name);

// The drive letter a typed folder begins with ("C:..."; the narrow form's
// leading "|" is skipped), upper-cased; 0 when it begins with none.
char16_t TypedDriveLetter(const String& text);

// A space line of the folder page: the label, a space and the size as a
// byte-size text.
String SpaceLine(const String& label, int64_t bytes);

} // namespace vd
