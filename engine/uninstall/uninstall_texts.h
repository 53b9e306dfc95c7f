#pragma once
// Texts the uninstaller derives from the entry's values: the name of the
// value that keeps a file association's earlier text, and the system search
// path without the installation folder. Portable; UTF-16.
#include "core/string.h"

namespace vd {

// The product name and " Backup", without backslashes, CR, LF and tabs (they
// cannot stand in a value name the way the installation wrote it).
String AssociationBackupName(const String& productName);

// Takes every entry of the ";" list that names `folder` (blanks around it, a
// trailing backslash and letter case ignored) out of `list`; empty entries go
// with them. False, and `list` unchanged, when none named it.
bool DropFromSearchPath(String& list, const String& folder);

} // namespace vd
