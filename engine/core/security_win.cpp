/*
 * Copies and rewrites the owner and access list of files and registry keys. A grant reads the
 * DACL, looks for an entry that already covers it, builds a longer list in a String and writes
 * that back; reading and writing each fall back once to taking ownership when access is denied.
 * The list pointers passed between these steps point into buffers held by the calling function,
 * which must outlive the last call using them.
 */
#include "core/security.h"

#include <windows.h>
#include <aclapi.h>

#include "core/privilege.h"
#include "core/process_handle.h"
#include "core/security_api.h"
#include "core/win.h"

namespace vd {

namespace {

// The user of the process token, as a TOKEN_USER record in `buffer`.
PSID CurrentUserSid(String& buffer) {
    // The SID returned points into `buffer`, so the caller must keep that String alive and
    // unchanged while it uses the SID.
    auto openToken = VD_SECURITY_FN(OpenProcessToken);
    auto info = VD_SECURITY_FN(GetTokenInformation);
    KernelHandle token;
    if (!openToken || !info || !openToken(GetCurrentProcess(), TOKEN_QUERY, token.Out()))
        return nullptr;
    DWORD size = 0;
    // With no room given, this call only reports the size needed, so its failure is expected and a
    // size of 0 is the real error sign.
    info(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0 || size > 0x10000) return nullptr;
    buffer.SetLengthExact(int32_t(size));
    if (!info(token.Get(), TokenUser, buffer.Data(), size, &size)) return nullptr;
    return reinterpret_cast<TOKEN_USER*>(buffer.Data())->User.Sid;
}

bool WellKnownSid(WELL_KNOWN_SID_TYPE type, String& buffer) {
    auto create = VD_SECURITY_FN(CreateWellKnownSid);
    if (!create) return false;
    DWORD size = SECURITY_MAX_SID_SIZE;
    buffer.SetLengthExact(int32_t(size));
    return create(type, nullptr, buffer.Data(), &size) != 0;
}

} // namespace

uint32_t TakeOwnershipW(const String& path, int objectType) {
    String userBuffer;
    PSID user = CurrentUserSid(userBuffer);
    if (!user) return ERROR_NO_TOKEN;
    auto set = VD_SECURITY_FN(SetNamedSecurityInfoW);
    if (!set) return GetLastError();
    // Destroyed in reverse order, as they were enabled.
    PrivilegeScope take("SeTakeOwnershipPrivilege");
    PrivilegeScope restore("SeRestorePrivilege");
    String name(path);
    return set(W(name.DataW()), SE_OBJECT_TYPE(objectType), OWNER_SECURITY_INFORMATION, user,
               nullptr, nullptr, nullptr);
}

uint32_t TakeOwnership(const String& path) {
    return TakeOwnershipW(Utf16FromNarrowForm(path.CStr(), path.Length()));
}

uint32_t CopySecurity(const String& fromW, const String& toW, uint32_t info) {
    auto get = VD_SECURITY_FN(GetNamedSecurityInfoW);
    auto set = VD_SECURITY_FN(SetNamedSecurityInfoW);
    if (!get || !set) return GetLastError();
    PSID owner = nullptr, group = nullptr;
    PACL dacl = nullptr, sacl = nullptr;
    // The owner, group and list pointers point into the descriptor held here, so it must live
    // until the set call has returned.
    LocalMemory sd;
    DWORD r =
        get(W(fromW.WStr()), SE_FILE_OBJECT, info, &owner, &group, &dacl, &sacl, sd.Out<void>());
    if (r != ERROR_SUCCESS) return r;
    String to(toW);
    return set(W(to.DataW()), SE_FILE_OBJECT, info, owner, group, dacl, sacl);
}

namespace {

constexpr BYTE kFolderInheritance = CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE;

// Looks the functions up when constructed. Complete must be true before they are called, as one
// that was not found is null.
struct AclFunctions {
    decltype(&::GetAclInformation) info = VD_SECURITY_FN(GetAclInformation);
    decltype(&::GetAce) getAce = VD_SECURITY_FN(GetAce);
    decltype(&::InitializeAcl) init = VD_SECURITY_FN(InitializeAcl);
    decltype(&::AddAce) addAce = VD_SECURITY_FN(AddAce);
    decltype(&::AddAccessAllowedAce) addAllowed = VD_SECURITY_FN(AddAccessAllowedAce);
    decltype(&::GetLengthSid) sidLength = VD_SECURITY_FN(GetLengthSid);
    decltype(&::EqualSid) equalSid = VD_SECURITY_FN(EqualSid);
    bool Complete() const {
        return info && getAce && init && addAce && addAllowed && sidLength && equalSid;
    }
};

// An explicit entry that already gives `sid` at least these rights, inherited
// the way we want.
bool AlreadyGranted(const AclFunctions& fn, PACL acl, PSID sid, DWORD rights, BYTE inheritance) {
    for (DWORD i = 0; i < acl->AceCount; i++) {
        ACE_HEADER* h;
        if (!fn.getAce(acl, i, reinterpret_cast<void**>(&h))) return false;
        // Inherited entries do not count, because they come from the parent and change with it.
        // The type test must come before the cast below, since other entry types can have another
        // layout.
        if (h->AceType != ACCESS_ALLOWED_ACE_TYPE || (h->AceFlags & INHERITED_ACE)) continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(h);
        // Wider rights count too: full control, 0x1F01FF, holds every bit of 0x1301BF.
        // INHERIT_ONLY_ACE is in the flag mask so that an entry which skips the object itself does
        // not match.
        if ((ace->Mask & rights) == rights &&
            (h->AceFlags & (kFolderInheritance | INHERIT_ONLY_ACE)) == inheritance &&
            fn.equalSid(&ace->SidStart, sid))
            return true;
    }
    return false;
}

// A copy of `acl` with an allow entry for `sid` inserted after the explicit
// entries (before the inherited ones), which keeps a canonical list canonical.
DWORD WithAllowEntry(const AclFunctions& fn, PACL acl, PSID sid, DWORD rights, BYTE inheritance,
                     String& out) {
    ACL_SIZE_INFORMATION size = {};
    if (!fn.info(acl, &size, sizeof size, AclSizeInformation)) return GetLastError();
    // For the 16-byte Users SID this adds 12 + 16 = 28 bytes, while the entry takes 24: the struct
    // already counts the SID's first DWORD. An ACL's size must be DWORD-aligned, hence the
    // rounding.
    DWORD bytes = size.AclBytesInUse + sizeof(ACCESS_ALLOWED_ACE) + fn.sidLength(sid);
    bytes = (bytes + 3) & ~3u;
    out.SetLengthExact(int32_t(bytes));
    PACL fresh = reinterpret_cast<PACL>(out.Data());
    // A list with object entries has revision 4, which must carry over for AddAce to accept them.
    DWORD revision = acl->AclRevision < ACL_REVISION ? ACL_REVISION : acl->AclRevision;
    if (!fn.init(fresh, bytes, revision)) return GetLastError();
    bool added = false;
    // One turn past the last entry, with `h` null, gives a list that is empty or has no inherited
    // entries its new entry at the end. Explicit A, B and inherited C come out as A, B, new, C.
    for (DWORD i = 0; i <= acl->AceCount; i++) {
        ACE_HEADER* h = nullptr;
        if (i < acl->AceCount && !fn.getAce(acl, i, reinterpret_cast<void**>(&h)))
            return GetLastError();
        if (!added && (!h || (h->AceFlags & INHERITED_ACE))) {
            if (!fn.addAllowed(fresh, ACL_REVISION, rights, sid)) return GetLastError();
            ACE_HEADER* mine = nullptr;
            // AddAccessAllowedAce takes no inheritance flags, so they are set on the entry just
            // appended, the last one.
            if (!fn.getAce(fresh, fresh->AceCount - 1, reinterpret_cast<void**>(&mine)))
                return GetLastError();
            mine->AceFlags = inheritance;
            added = true;
        }
        if (h && !fn.addAce(fresh, revision, MAXDWORD, h, h->AceSize)) return GetLastError();
    }
    return ERROR_SUCCESS;
}

DWORD ReadDacl(const String& path, SE_OBJECT_TYPE type, PACL* dacl, LocalMemory& sd) {
    auto get = VD_SECURITY_FN(GetNamedSecurityInfoW);
    if (!get) return GetLastError();
    return get(W(path.WStr()), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr,
               sd.Out<void>());
}

DWORD WriteDacl(String& path, SE_OBJECT_TYPE type, PACL dacl) {
    auto set = VD_SECURITY_FN(SetNamedSecurityInfoW);
    if (!set) return GetLastError();
    return set(W(path.DataW()), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
}

} // namespace

uint32_t WithUsersModifyEntry(const void* acl, int objectType, bool folder, String& out,
                              bool& changed) {
    out.Clear();
    changed = false;
    AclFunctions fn;
    if (!fn.Complete()) return GetLastError();
    String users;
    if (!WellKnownSid(WinBuiltinUsersSid, users)) return GetLastError();
    PACL list = static_cast<PACL>(const_cast<void*>(acl));
    DWORD rights = objectType == kSecurityRegistryKey ? kModifyRightsKey : kModifyRights;
    BYTE inheritance = folder ? kFolderInheritance : 0;
    if (AlreadyGranted(fn, list, users.Data(), rights, inheritance)) return ERROR_SUCCESS;
    DWORD r = WithAllowEntry(fn, list, users.Data(), rights, inheritance, out);
    if (r != ERROR_SUCCESS) {
        out.Clear();
        return r;
    }
    changed = true;
    return ERROR_SUCCESS;
}

uint32_t GrantUsersModifyAccess(const String& path, int objectType) {
    SE_OBJECT_TYPE type = SE_OBJECT_TYPE(objectType);
    // Keys hold keys as folders hold files.
    bool folder = true;
    if (type == SE_FILE_OBJECT) {
        DWORD attributes = GetFileAttributesW(W(path.WStr()));
        if (attributes == INVALID_FILE_ATTRIBUTES) return ERROR_PATH_NOT_FOUND;
        folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    String name(path);
    PACL dacl = nullptr;
    LocalMemory sd;
    DWORD r = ReadDacl(name, type, &dacl, sd);
    // An owner can normally read and change the list whatever it says, so a second try is
    // worthwhile. If ownership cannot be taken, the first ERROR_ACCESS_DENIED stands.
    if (r == ERROR_ACCESS_DENIED && TakeOwnershipW(name, objectType) == ERROR_SUCCESS)
        r = ReadDacl(name, type, &dacl, sd);
    if (r != ERROR_SUCCESS) return r;
    // No list at all already lets everyone do everything.
    if (!dacl) return ERROR_SUCCESS;
    String fresh;
    bool changed = false;
    r = WithUsersModifyEntry(dacl, objectType, folder, fresh, changed);
    if (r != ERROR_SUCCESS || !changed) return r;
    PACL list = reinterpret_cast<PACL>(fresh.Data());
    // The set call also passes inheritable entries on to existing children that accept
    // inheritance, so files already in the folder get the rights too.
    r = WriteDacl(name, type, list);
    if (r == ERROR_ACCESS_DENIED && TakeOwnershipW(name, objectType) == ERROR_SUCCESS)
        r = WriteDacl(name, type, list);
    return r;
}

} // namespace vd
