#include "operations/search_path.h"

#include <windows.h>

#include "core/registry.h"

namespace vd {

SearchPathChange ChangeSearchPath(const String& folder, bool add) {
    RegistryKey key;
    // Never created: a system without it has no search path of ours to change.
    if (key.Open(HKEY_LOCAL_MACHINE,
                 u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                 kRegNoPush | kRegOpenOnly, kRegAccessWrite) == kRegOpenFailed)
        return SearchPathChange::Failed;
    RegistryValue value;
    if (!key.ReadValue(u"Path", value)) return SearchPathChange::Failed;
    if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || value.data.IsEmpty()) {
        SetLastError(ERROR_INVALID_DATA);
        return SearchPathChange::Failed;
    }
    String& list = value.data;
    if (list.Length() % 2) list.SetLength(list.Length() - 1);
    if (!(add ? AppendToSearchPath(list, folder) : DropFromSearchPath(list, folder)))
        return SearchPathChange::Unchanged;
    if (!key.WriteValue(u"Path", list, value.type == REG_EXPAND_SZ ? kRegExpand : RegFlags{}))
        return SearchPathChange::Failed;
    // A hung window is passed over at once; the others get a second each.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 1000, nullptr);
    return SearchPathChange::Changed;
}

} // namespace vd
