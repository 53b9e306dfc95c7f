#pragma once
// Fonts at installation: a font file written into the Fonts folder is listed
// in the system's font list (HKLM, the native registry view, value named by the
// font's display name) and loaded for this session; after the file loop the
// running programs hear of the change (Windows). The uninstaller takes them out
// again through the entry's ProductFonts.
#include "core/string.h"

namespace vd {

struct FileRecord;

// `path`: where the record was written. The value holds the file name when the
// file is in the Fonts folder, else the full path. Failures are logged.
void RegisterFont(const String& path, const FileRecord& record);

// WM_FONTCHANGE to every top-level window, posted (nobody is waited for).
void BroadcastFontChange();

} // namespace vd
