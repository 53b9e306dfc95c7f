#pragma once
// Texts the uninstaller derives from the entry's values: the system search
// path without the installation folder. (The name of the value that keeps a
// file association's earlier text is the installation's AssociationBackupName,
// operations/file_associations.h.) Portable; UTF-16.
#include "core/string.h"

namespace vd {

// Takes every entry of the ";" list that names `folder` (blanks around it, a
// trailing backslash and letter case ignored) out of `list`; empty entries go
// with them. False, and `list` unchanged, when none named it.
bool DropFromSearchPath(String& list, const String& folder);

} // namespace vd
