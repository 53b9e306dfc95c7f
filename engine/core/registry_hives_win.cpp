// Every user's hive: what "\HKAU\" paths stand for. The hives are the profiles of
// the machine; without the profile list, the hives loaded under HKEY_USERS.
#include "core/osinfo.h"
#include "core/registry.h"

namespace vd {
namespace {

constexpr char16_t kProfileList[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// Opens HKEY_USERS\<sid> for `fn(HKEY hive)`; false when the hive or fn fails.
template <class F> bool InHive(const String& sid, RegFlags flags, F&& fn) {
    RegistryKey hive;
    if (!hive.Open(HKEY_USERS, sid.WStr(), kRegOpenOnly | (flags & kRegViewBits), kRegAccessRead))
        return false;
    return fn(hive.Handle());
}

// Runs `fn` in every hive, going on after a failure; the first failure's error
// stays the last error.
template <class F> bool InEveryHive(RegFlags flags, F&& fn) {
    Vector<String> sids;
    if (!ListUserHives(sids, flags)) return false;
    bool ok = true;
    DWORD firstError = ERROR_SUCCESS;
    for (String& sid : sids.Elements()) {
        if (!InHive(sid, flags, fn) && ok) {
            ok = false;
            firstError = GetLastError();
        }
    }
    SetLastError(firstError);
    return ok;
}

} // namespace

bool ListUserHives(Vector<String>& sidsW, RegFlags flags) {
    sidsW.Clear();
    // The profile list is the native system's; on 64-bit Windows read its 64-bit view.
    RegistryKey profiles;
    if (profiles.Open(HKEY_LOCAL_MACHINE, kProfileList, kRegOpenOnly | NativeRegistryView(),
                      kRegAccessRead) &&
        profiles.EnumSubKeys(sidsW))
        return true;
    RegistryKey users;
    Vector<String> names;
    if (!users.Open(HKEY_USERS, u"", kRegOpenOnly | (flags & kRegViewBits), kRegAccessRead) ||
        !users.EnumSubKeys(names))
        return false;
    for (String& n : names.Elements())
        if (IsUserHiveName(n.WStr())) sidsW.Append(static_cast<String&&>(n));
    return true;
}

bool CreateKeyInEveryHive(const char16_t* relativeKey, RegFlags flags) {
    return InEveryHive(flags, [&](HKEY hive) {
        RegistryKey key;
        return key.Open(hive, relativeKey, kRegNoPush | (flags & kRegViewBits), kRegAccessWrite) !=
               kRegOpenFailed;
    });
}

bool DeleteKeyInEveryHive(const char16_t* relativeKey, RegFlags deleteFlags) {
    return InEveryHive(deleteFlags, [&](HKEY hive) {
        RegDeleteResult r = DeleteRegistryKey(hive, relativeKey, deleteFlags);
        if (r == kRegNotFound) SetLastError(ERROR_SUCCESS); // nothing to delete there
        return r == kRegDeleted || r == kRegNotFound;
    });
}

bool WriteValueInEveryHive(const char16_t* relativeKey, const char16_t* name, const String& data,
                           RegFlags writeFlags, RegFlags openFlags) {
    return InEveryHive(openFlags, [&](HKEY hive) {
        RegistryKey key;
        return key.Open(hive, relativeKey, kRegNoPush | (openFlags & kRegViewBits),
                        kRegAccessWrite) != kRegOpenFailed &&
               key.WriteValue(name, data, writeFlags);
    });
}

bool WriteDwordInEveryHive(const char16_t* relativeKey, const char16_t* name, uint32_t number,
                           RegFlags openFlags) {
    return InEveryHive(openFlags, [&](HKEY hive) {
        RegistryKey key;
        return key.Open(hive, relativeKey, kRegNoPush | (openFlags & kRegViewBits),
                        kRegAccessWrite) != kRegOpenFailed &&
               key.WriteDword(name, number);
    });
}

bool DeleteValueInEveryHive(const char16_t* relativeKey, const char16_t* name, RegFlags openFlags) {
    return InEveryHive(openFlags, [&](HKEY hive) {
        RegistryKey key;
        bool ok = key.Open(hive, relativeKey, kRegOpenOnly | (openFlags & kRegViewBits),
                           kRegAccessWrite) != kRegOpenFailed &&
                  key.DeleteValue(name);
        // A hive without the key or the value has nothing to delete.
        if (!ok && GetLastError() == ERROR_FILE_NOT_FOUND) {
            SetLastError(ERROR_SUCCESS);
            return true;
        }
        return ok;
    });
}

} // namespace vd
