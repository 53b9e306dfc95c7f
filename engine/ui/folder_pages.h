#pragma once
// The wizard's two folder pages (Windows): the installation folder with the
// space it needs and the space free, and the Start-menu folder whose name is
// checked as it is typed. Each shows modally and leaves the user's choice in
// `folder` (UTF-16); false when the user cancelled.
#include <stdint.h>

#include "core/string.h"
#include "package/settings.h"

namespace vd {

// OK reads "Next" when the Start-menu page follows, else "Install"; Browse starts
// at the computer, local folders only, when network folders are refused.
// `requiredSpace` gives the bytes the installation takes on the drive of a typed
// folder.
using RequiredSpaceFn = int64_t (*)(const String& folder);
bool ShowFolderPage(const InstallSettings& s, RequiredSpaceFn requiredSpace, String& folder);

// Browse starts at the Programs folder the shortcuts go to (all users' with
// ShortcutMode 1); the page takes its layout from the settings.
bool ShowStartMenuPage(const InstallSettings& s, String& folder);

} // namespace vd
