// Root names and full registry paths. Every name here is ASCII, so folding ASCII
// letters is all the case-insensitive matching needs, in both widths.
#include "core/registry_path.h"

namespace vd {

// The searches below take the first matching row. Each prefix must end in a backslash, because
// SplitPath drops that last character to recognise a bare root. The handles are the 32-bit values
// of the predefined keys, which RootHandle casts to HKEY.
const RegistryRoot kRegistryRoots[kRegistryRootCount] = {
    {0x80000002, "HKEY_LOCAL_MACHINE", u"HKEY_LOCAL_MACHINE", "HKLM", u"HKLM", "\\HKLM\\",
     u"\\HKLM\\"},
    {0x80000001, "HKEY_CURRENT_USER", u"HKEY_CURRENT_USER", "HKCU", u"HKCU", "\\HKCU\\",
     u"\\HKCU\\"},
    {0x80000000, "HKEY_CLASSES_ROOT", u"HKEY_CLASSES_ROOT", "HKCR", u"HKCR", "\\HKCR\\",
     u"\\HKCR\\"},
    {0x80000003, "HKEY_USERS", u"HKEY_USERS", "HKU", u"HKU", "\\HKU\\", u"\\HKU\\"},
    {0x80000005, "HKEY_CURRENT_CONFIG", u"HKEY_CURRENT_CONFIG", "HKCC", u"HKCC", "\\HKCC\\",
     u"\\HKCC\\"},
    {0x80000006, "HKEY_DYN_DATA", u"HKEY_DYN_DATA", "HKDD", u"HKDD", "\\HKDD\\", u"\\HKDD\\"},
};

namespace {

// Length in characters without the NUL; null counts as 0.
template <class C> int32_t Measure(const C* s) {
    int32_t n = 0;
    if (s)
        while (s[n])
            n++;
    return n;
}

template <class C> C Fold(C c) {
    return (c >= 'a' && c <= 'z') ? C(c - 32) : c;
}

// Length of `prefix` when `text` starts with it (folding ASCII), else -1.
// `prefixLen` lets the caller match the prefix without its last character.
template <class C> int32_t MatchPrefix(const C* text, const C* prefix, int32_t prefixLen) {
    for (int32_t i = 0; i < prefixLen; i++)
        if (Fold(text[i]) != Fold(prefix[i])) return -1; // also stops at text's NUL
    return prefixLen;
}

// The unnamed second parameter only selects the overload: templates pass C(), so the character
// type picks the narrow or wide column of the row.
const char16_t* Prefix(const RegistryRoot& r, char16_t) {
    return r.prefixW;
}
const char* Prefix(const RegistryRoot& r, char) {
    return r.prefix;
}
const char16_t* FullName(const RegistryRoot& r, char16_t) {
    return r.fullNameW;
}
const char* FullName(const RegistryRoot& r, char) {
    return r.fullName;
}
const char16_t* ShortName(const RegistryRoot& r, char16_t) {
    return r.shortNameW;
}
const char* ShortName(const RegistryRoot& r, char) {
    return r.shortName;
}

void AssignText(String& out, const char16_t* s, int32_t len) {
    out.AssignW(s, len);
}
void AssignText(String& out, const char* s, int32_t len) {
    out.Assign(s, len);
}

// "\HKLM\Software" matches a prefix of 6, leaving the 8 characters "Software" as the sub-key. No
// match returns null with an empty sub-key.
template <class C> const RegistryRoot* SplitPath(const C* path, String& subKey) {
    subKey.Clear();
    if (!path) return nullptr;
    int32_t len = Measure(path);
    for (const RegistryRoot& r : kRegistryRoots) {
        const C* prefix = Prefix(r, C());
        int32_t n = MatchPrefix(path, prefix, Measure(prefix));
        if (n < 0) continue;
        AssignText(subKey, path + n, len - n);
        return &r;
    }
    // The prefix without its trailing backslash names the root itself.
    for (const RegistryRoot& r : kRegistryRoots) {
        const C* prefix = Prefix(r, C());
        int32_t n = Measure(prefix) - 1;
        // The lengths must be equal, so "\HKLM" (5 characters) names the root while "\HKLMX" does
        // not.
        if (len == n && MatchPrefix(path, prefix, n) == n) return &r;
    }
    return nullptr;
}

// `name` followed by a backslash at the start of `text`: the length to cut, or -1.
template <class C> int32_t MatchName(const C* text, const C* name) {
    int32_t n = Measure(name);
    // The prefix match comes first because it proves that the text has n characters, so text[n] is
    // at worst its NUL. Requiring the backslash keeps "HKLMX\" from passing as HKLM.
    if (MatchPrefix(text, name, n) < 0 || text[n] != '\\') return -1;
    return n + 1;
}

// Accepts the full or short root name, with or without one leading backslash. For "\HKLM\Soft" the
// lead is 1 and the name with its backslash 5, leaving 10 - 1 - 5 = 4 characters, "Soft". Unlike
// SplitPath, a text without a match comes back whole in `rest`, and so does a bare "HKLM", which
// has no backslash after it.
template <class C> const RegistryRoot* SplitName(const C* text, String& rest) {
    rest.Clear();
    if (!text) return nullptr;
    int32_t len = Measure(text);
    int32_t lead = text[0] == '\\' ? 1 : 0;
    for (const RegistryRoot& r : kRegistryRoots) {
        int32_t n = MatchName(text + lead, FullName(r, C()));
        if (n < 0) n = MatchName(text + lead, ShortName(r, C()));
        if (n < 0) continue;
        AssignText(rest, text + lead + n, len - lead - n);
        return &r;
    }
    AssignText(rest, text, len);
    return nullptr;
}

// False leaves `relative` empty; true with an empty `relative` means the path was the prefix
// alone.
template <class C> bool SplitAllUsers(const C* path, const C* prefix, String& relative) {
    relative.Clear();
    if (!path) return false;
    int32_t n = MatchPrefix(path, prefix, Measure(prefix));
    if (n < 0) return false;
    AssignText(relative, path + n, Measure(path) - n);
    return true;
}

// Cuts at the last backslash: "Software\X\Name" has it at 10, giving the key "Software\X" and the
// value name "Name". Without a backslash the whole text is the value name and the key is empty; a
// trailing backslash gives an empty value name.
template <class C> void SplitValue(const C* path, String& key, String& valueName) {
    int32_t len = Measure(path), cut = len - 1;
    while (cut >= 0 && path[cut] != '\\')
        cut--;
    if (cut < 0) {
        key.Clear();
        AssignText(valueName, path, len);
        return;
    }
    AssignText(key, path, cut);
    AssignText(valueName, path + cut + 1, len - cut - 1);
}

} // namespace

const RegistryRoot* RegistryRootByHandle(uint32_t handle) {
    for (const RegistryRoot& r : kRegistryRoots)
        if (r.handle == handle) return &r;
    return nullptr;
}

const RegistryRoot* SplitRegistryPath(const char16_t* path, String& subKey) {
    return SplitPath(path, subKey);
}
const RegistryRoot* SplitRegistryPath(const char* path, String& subKey) {
    return SplitPath(path, subKey);
}

const RegistryRoot* SplitRootName(const char16_t* text, String& rest) {
    return SplitName(text, rest);
}
const RegistryRoot* SplitRootName(const char* text, String& rest) {
    return SplitName(text, rest);
}

bool SplitAllUsersPath(const char16_t* path, String& relative) {
    return SplitAllUsers(path, kAllUsersPrefixW, relative);
}
bool SplitAllUsersPath(const char* path, String& relative) {
    return SplitAllUsers(path, kAllUsersPrefix, relative);
}

void SplitKeyAndValue(const char16_t* path, String& key, String& valueName) {
    SplitValue(path, key, valueName);
}
void SplitKeyAndValue(const char* path, String& key, String& valueName) {
    SplitValue(path, key, valueName);
}

// Filters the sub-keys of HKEY_USERS when ListUserHives falls back to them.
bool IsUserHiveName(const char16_t* name) {
    static const char16_t kDefault[] = u".DEFAULT";
    static const char16_t kClasses[] = u"_CLASSES";
    int32_t len = Measure(name);
    if (len == Measure(kDefault) && MatchPrefix(name, kDefault, len) == len) return false;
    int32_t n = Measure(kClasses);
    // Compares the tail by starting the prefix match n characters before the end; the length test
    // first keeps that start inside the name. "S-1-5-21_Classes" has 16 characters, so its last 8
    // are compared, in either case.
    return !(len >= n && MatchPrefix(name + len - n, kClasses, n) == n);
}

// A non-empty result ends in exactly one added or existing backslash: HKLM with "Software\X" gives
// "HKEY_LOCAL_MACHINE\Software\X\", and a backslash already at the end is not doubled. A null root
// leaves just the sub-key part, and a null or empty sub-key just the root.
String RegistryPathText(const RegistryRoot* root, const char16_t* subKey) {
    String s;
    if (root) {
        s.AppendW(root->fullNameW);
        s.AppendCharW(u'\\');
    }
    int32_t n = Measure(subKey);
    if (n > 0) {
        s.AppendW(subKey, n);
        if (subKey[n - 1] != u'\\') s.AppendCharW(u'\\');
    }
    return s;
}

} // namespace vd
