#include "operations/fonts.h"

#include <windows.h>

#include "core/osinfo.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/syserror.h"
#include "core/sysfolders.h"
#include "core/win.h"
#include "package/file_record.h"
#include "records/install_log.h"

namespace vd {

void RegisterFont(const String& path, const FileRecord& record) {
    const String displayName = Utf16FromUtf8(record.info.CStr(), record.info.Length());
    // Fonts in the Fonts folder are listed by their file name alone.
    String listed = path;
    const int32_t slash = path.FindLastCharW(u'\\');
    String folder = SpecialFolderPath(SpecialFolder::Fonts);
    RemoveTrailingBackslashW(folder);
    if (slash >= 0 && path.SubW(0, slash).EqualsNoCaseW(folder.WStr()))
        listed = path.SubW(slash + 1);
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, FontsKeyW(), kRegNoPush | NativeRegistryView(),
                 kRegAccessWrite) == kRegOpenFailed ||
        !key.WriteValue(displayName.WStr(), listed)) {
        const String reason = LastSystemErrorText();
        LogConcatW(u"Failed to list the font \"", displayName.WStr(), u"\": ", reason.WStr(),
                   u"\r\n", nullptr);
    }
    if (AddFontResourceW(W(path.WStr())) == 0)
        LogConcatW(u"Failed to load the font \"", path.WStr(), u"\"\r\n", nullptr);
}

void BroadcastFontChange() {
    PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

} // namespace vd
