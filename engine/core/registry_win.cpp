// The registry key object: open and create with the key stack, values, and
// deletion of keys (also whole trees).
#include "core/registry.h"

#include "core/dynfunc.h"
#include "core/file.h"
#include "core/win.h"

namespace vd {
namespace {

// Predefined roots are never closed.
bool IsPredefined(HKEY key) {
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    return v >= 0x80000000u && v <= 0x80000006u;
}

// For clean-up after a failed step: the caller still finds that step's error in GetLastError.
void CloseKeyKeepingError(HKEY key) {
    if (!key || IsPredefined(key)) return;
    DWORD saved = GetLastError();
    RegCloseKey(key);
    SetLastError(saved);
}

// Sets the last error from a registry result; true on success.
bool Check(LONG rc) {
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

// The view bits are access bits for the registry functions as they stand; the other flags are
// masked out so that they cannot ask for rights by accident.
REGSAM WithView(REGSAM access, RegFlags flags) {
    return access | (flags & kRegViewBits).bits;
}

String WideFromNarrowForm(const char* text) {
    return Utf16FromNarrowForm(text ? text : "");
}

// Sub-key names of an open key, UTF-16. Names are at most 255 characters.
bool ListSubKeys(HKEY key, Vector<String>& names) {
    // On a failure part of the way, `names` holds what was read up to then.
    names.Clear();
    wchar_t name[256];
    for (DWORD i = 0;; i++) {
        // The length goes in with room for the NUL and comes out without it, so it must be set to
        // 256 again for each name.
        DWORD len = 256;
        LONG rc = RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        // The normal end of the list, turned into success.
        if (rc == ERROR_NO_MORE_ITEMS) return Check(ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS) return Check(rc);
        names.Append(String(U(name), static_cast<int32_t>(len)));
    }
}

// False also when the query fails. The last error tells the two apart: it is ERROR_SUCCESS for a
// key that has sub-keys or values.
bool KeyIsEmpty(HKEY key) {
    DWORD subKeys = 0, values = 0;
    LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr);
    return Check(rc) && subKeys == 0 && values == 0;
}

// RegDeleteKeyW knows only the default view; RegDeleteKeyExW (not on 32-bit XP)
// takes the view the caller asked for.
LONG DeleteOneKey(HKEY parent, const char16_t* name, RegFlags flags) {
    using DeleteKeyEx = LONG WINAPI(HKEY, LPCWSTR, REGSAM, DWORD);
    if (flags & kRegViewBits) {
        // Where the function is missing, the call below deletes in the default view.
        if (auto* fn = SystemFunction<DeleteKeyEx>("advapi32.dll", "RegDeleteKeyExW"))
            return fn(parent, W(name), (flags & kRegViewBits).bits, 0);
    }
    return RegDeleteKeyW(parent, W(name));
}

bool DeleteTree(HKEY parent, const char16_t* name, RegFlags flags);

// Deletes every sub-key of `key`, depth first; goes on after a failure.
bool DeleteChildren(HKEY key, RegFlags flags) {
    Vector<String> names;
    // All names are read before the first deletion, because RegEnumKeyExW goes by index and a
    // deletion during the enumeration would shift the indexes and skip keys.
    if (!ListSubKeys(key, names)) return false;
    bool ok = true;
    DWORD firstError = ERROR_SUCCESS;
    for (String& n : names.Elements()) {
        // The error of the first failure is kept, as later deletions overwrite the last error even
        // when they succeed.
        if (!DeleteTree(key, n.WStr(), flags) && ok) {
            ok = false;
            firstError = GetLastError();
        }
    }
    SetLastError(firstError);
    return ok;
}

// DeleteTree and DeleteChildren call each other down the tree. A key goes only after its children,
// because the registry functions used here refuse to delete a key that still has sub-keys; one
// failure below therefore keeps the whole chain of parents.
bool DeleteTree(HKEY parent, const char16_t* name, RegFlags flags) {
    HKEY child = nullptr;
    LONG rc = RegOpenKeyExW(parent, W(name), 0, WithView(kRegAccessDelete, flags), &child);
    if (!Check(rc)) return false;
    bool ok = DeleteChildren(child, flags);
    CloseKeyKeepingError(child);
    return ok && Check(DeleteOneKey(parent, name, flags));
}

} // namespace

// ---- RegistryHandle ----

RegistryHandle& RegistryHandle::operator=(RegistryHandle&& other) noexcept {
    // Ownership moves: `other` is left null, so just one of the two closes the key.
    if (this != &other) Reset(other.Detach());
    return *this;
}

bool RegistryHandle::Close() {
    if (!key_) return true;
    // Detached before closing, so the object is empty whatever RegCloseKey returns and a second
    // Close does nothing. The outcome is in the result alone; the last error stays as it was.
    HKEY key = Detach();
    if (IsPredefined(key)) return true;
    DWORD saved = GetLastError();
    LONG rc = RegCloseKey(key);
    SetLastError(saved);
    return rc == ERROR_SUCCESS;
}

HKEY RegistryHandle::Detach() {
    HKEY key = key_;
    key_ = nullptr;
    return key;
}

// Takes ownership of `key` and closes the one held before.
void RegistryHandle::Reset(HKEY key) {
    Close();
    key_ = key;
}

// ---- Opening ----

RegOpenResult RegistryKey::OpenFrom(HKEY parent, const String& parentPath, const char16_t* subKey,
                                    const char16_t* pathSubKey, RegFlags flags, REGSAM access) {
    HKEY key = nullptr;
    // RegOpenKeyExW reports no disposition, so this value stands for the open-only case.
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    LONG rc = ERROR_INVALID_HANDLE;
    if (parent) {
        REGSAM sam = WithView(access, flags);
        if (flags & kRegOpenOnly)
            rc = RegOpenKeyExW(parent, W(subKey), 0, sam, &key);
        else
            rc = RegCreateKeyExW(parent, W(subKey), 0, const_cast<wchar_t*>(L""), 0, sam, nullptr,
                                 &key, &disposition);
    }
    // Nothing of the object has changed up to here: after a failed open the current key, its path
    // and the stack are as before.
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return kRegOpenFailed;
    }
    String path(parentPath);
    path.Append(RegistryPathText(nullptr, pathSubKey));
    // The old key is closed or saved only now, since for OpenBelow it is the parent the new key
    // was opened from. With kRegNoPush the new key takes its place and the stack stays as it is;
    // otherwise the old key waits on the stack for Close. With no key open nothing is pushed, so
    // the stack holds no null handles.
    if (flags & kRegNoPush) {
        CloseKeyKeepingError(handle_);
    } else if (handle_) {
        Saved& s = saved_.Append();
        s.handle = handle_;
        s.path.Swap(path_);
    }
    handle_ = key;
    path_.Swap(path);
    SetLastError(ERROR_SUCCESS);
    return disposition == REG_CREATED_NEW_KEY ? kRegCreated : kRegOpened;
}

RegOpenResult RegistryKey::Open(HKEY root, const char16_t* subKey, RegFlags flags, REGSAM access) {
    String rootPath;
    // For a handle that is not a predefined root the path begins with the sub-key, as its own name
    // is not known.
    if (const RegistryRoot* r =
            RegistryRootByHandle(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root))))
        rootPath = RegistryPathText(r, nullptr);
    return OpenFrom(root, rootPath, subKey ? subKey : u"", subKey, flags, access);
}

RegOpenResult RegistryKey::Open(HKEY root, const char* subKey, RegFlags flags, REGSAM access) {
    String wide = WideFromNarrowForm(subKey);
    return Open(root, wide.WStr(), flags, access);
}

RegOpenResult RegistryKey::OpenBelow(const char16_t* subKey, RegFlags flags, REGSAM access) {
    String parentPath(path_);
    return OpenFrom(handle_, parentPath, subKey ? subKey : u"", subKey, flags, access);
}

RegOpenResult RegistryKey::OpenBelow(const char* subKey, RegFlags flags, REGSAM access) {
    String wide = WideFromNarrowForm(subKey);
    return OpenBelow(wide.WStr(), flags, access);
}

RegOpenResult RegistryKey::OpenPath(const char16_t* fullPath, RegFlags flags, REGSAM access) {
    String subKey;
    // "\HKLM" alone gives an empty sub-key and opens the root itself. "\HKAU\" paths match no root
    // and fail here.
    const RegistryRoot* root = SplitRegistryPath(fullPath, subKey);
    if (!root) {
        SetLastError(ERROR_BAD_PATHNAME);
        return kRegOpenFailed;
    }
    return Open(RootHandle(root), subKey.WStr(), flags, access);
}

RegOpenResult RegistryKey::OpenPath(const char* fullPath, RegFlags flags, REGSAM access) {
    String wide = WideFromNarrowForm(fullPath);
    return OpenPath(wide.WStr(), flags, access);
}

// Closes the current key and goes back to the one before it: after opening A, then B, then C, the
// first call makes B current, the second A, and the third leaves no key open.
void RegistryKey::Close() {
    CloseKeyKeepingError(handle_);
    handle_ = nullptr;
    path_.Clear();
    if (saved_.IsEmpty()) return;
    // Detach hands over the entry, which is therefore deleted below once its handle and path are
    // taken out.
    Saved* s = saved_.Detach(saved_.Count() - 1);
    handle_ = s->handle;
    path_.Swap(s->path);
    delete s;
}

void RegistryKey::CloseAll() {
    // A null handle means an empty stack too, so this loop leaves no saved key behind.
    while (handle_)
        Close();
}

// ---- Sub-keys ----

bool RegistryKey::EnumSubKeys(Vector<String>& namesW) {
    if (!handle_) return Check(ERROR_INVALID_HANDLE);
    return ListSubKeys(handle_, namesW);
}

bool RegistryKey::EnumSubKeysNarrow(Vector<String>& names) {
    if (!EnumSubKeys(names)) return false;
    // Each UTF-16 name is replaced in place by its ANSI form.
    for (String& n : names.Elements())
        n = NarrowForm(n.WStr(), n.LengthW(), kCodePageAnsi);
    return true;
}

bool RegistryKey::IsEmpty() {
    if (!handle_) return Check(ERROR_INVALID_HANDLE);
    return KeyIsEmpty(handle_);
}

RegDeleteResult RegistryKey::DeleteSubKey(const char16_t* subKey, RegFlags flags) {
    if (!handle_) {
        Check(ERROR_INVALID_HANDLE);
        return kRegDeleteFailed;
    }
    return DeleteRegistryKey(handle_, subKey, flags);
}

RegDeleteResult RegistryKey::DeleteAllSubKeys(RegFlags flags) {
    Vector<String> names;
    // Listed here only to tell "nothing there" from "deleted"; DeleteChildren makes its own list.
    if (!EnumSubKeys(names)) return kRegDeleteFailed;
    if (names.IsEmpty()) return kRegNotFound;
    return DeleteChildren(handle_, flags) ? kRegDeleted : kRegDeleteFailed;
}

// ---- Free functions ----

bool RegistryKeyExists(HKEY root, const char16_t* subKey, RegFlags flags) {
    // True means that the key could be opened with this access. Without kRegExistsRead a key that
    // the caller may only read gives false, with ERROR_ACCESS_DENIED as the last error.
    REGSAM access = (flags & kRegExistsRead) ? KEY_READ : KEY_ALL_ACCESS;
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(root, W(subKey ? subKey : u""), 0, WithView(access, flags), &key);
    if (!Check(rc)) return false;
    CloseKeyKeepingError(key);
    return true;
}

namespace {

// Step two of a deletion: `name` below the open `parent`.
RegDeleteResult DeleteBelow(HKEY parent, const char16_t* name, RegFlags flags) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(parent, W(name), 0, WithView(kRegAccessDelete, flags), &key);
    if (rc == ERROR_FILE_NOT_FOUND) {
        Check(rc);
        return kRegNotFound;
    }
    bool ok = Check(rc);
    if (ok && (flags & kRegEmptyOnly)) {
        // A query that fails counts as not empty, so the key stays.
        bool empty = KeyIsEmpty(key);
        CloseKeyKeepingError(key);
        if (!empty) return kRegNotEmpty;
    } else if (ok) {
        // The key's own handle is closed before the key is deleted from its parent. When a child
        // could not be deleted, `ok` is false and the key itself is left alone.
        ok = DeleteChildren(key, flags);
        CloseKeyKeepingError(key);
    }
    if (ok && Check(DeleteOneKey(parent, name, flags))) return kRegDeleted;
    return kRegDeleteFailed;
}

} // namespace

RegDeleteResult DeleteRegistryKey(HKEY root, const char16_t* subKey, RegFlags flags) {
    // The parent is opened and the last component deleted from it.
    String parent, name;
    String trimmed(subKey ? subKey : u"");
    trimmed.TrimRightW(u"\\");
    // "Software\X\" is trimmed to "Software\X" and gives the parent "Software" and the name "X". A
    // single component such as "X" has no parent part and is deleted directly below `root`.
    SplitKeyAndValue(trimmed.WStr(), parent, name);
    if (name.IsEmpty()) {
        Check(ERROR_INVALID_PARAMETER); // a root is never deleted
        return kRegDeleteFailed;
    }
    // Owns only a parent opened here. `root` belongs to the caller and may be the open key of a
    // RegistryKey, so it is never put in.
    RegistryHandle parentKey;
    if (!parent.IsEmpty()) {
        HKEY opened = nullptr;
        LONG rc =
            RegOpenKeyExW(root, W(parent.WStr()), 0, WithView(kRegAccessDelete, flags), &opened);
        if (!Check(rc)) return rc == ERROR_FILE_NOT_FOUND ? kRegNotFound : kRegDeleteFailed;
        parentKey.Reset(opened);
    }
    return DeleteBelow(parentKey.IsOpen() ? parentKey.Get() : root, name.WStr(), flags);
}

RegDeleteResult DeleteRegistryKeyByPath(const char16_t* fullPath, RegFlags flags) {
    String subKey;
    const RegistryRoot* root = SplitRegistryPath(fullPath, subKey);
    if (!root) {
        SetLastError(ERROR_BAD_PATHNAME);
        return kRegBadRoot;
    }
    return DeleteRegistryKey(RootHandle(root), subKey.WStr(), flags);
}

String ReadRegistryText(HKEY root, const char16_t* keyAndValue, const char16_t* def,
                        RegFlags flags) {
    String keyPath, name;
    SplitKeyAndValue(keyAndValue ? keyAndValue : u"", keyPath, name);
    RegistryKey key;
    RegistryValue v;
    // kRegOpenOnly keeps a mere read from creating a missing key. Of the caller's flags only the
    // view bits are used.
    if (key.Open(root, keyPath.WStr(), kRegOpenOnly | (flags & kRegViewBits), kRegAccessRead) &&
        key.ReadValue(name.WStr(), v)) {
        if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) return static_cast<String&&>(v.data);
        // A number is given as decimal text: 0x10 becomes "16". Other types, like a failed open or
        // read, end in the default, and a null default is an empty text.
        if (v.type == REG_DWORD) return String::FormattedW(u"%u", v.number);
    }
    return String(def ? def : u"");
}

} // namespace vd
