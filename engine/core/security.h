#pragma once
// Security of files and folders: ownership, copying security, and the rights
// grant for product folders (Windows). Results are Win32 error codes, 0 on
// success. UTF-16 forms take String objects holding UTF-16.
#include <stdint.h>

#include "core/string.h"

namespace vd {

// SE_OBJECT_TYPE values we use.
constexpr int kSecurityFileObject = 1;  // SE_FILE_OBJECT
constexpr int kSecurityRegistryKey = 4; // SE_REGISTRY_KEY ("MACHINE\...")

// Makes the current user the owner (with the take-ownership and restore
// privileges for the time of the call). ERROR_NO_TOKEN when the user cannot be
// found from the process token.
uint32_t TakeOwnershipW(const String& path, int objectType = kSecurityFileObject);
// The path in the narrow text form.
uint32_t TakeOwnership(const String& path);

// Copies the named kinds of security information (OWNER_SECURITY_INFORMATION,
// DACL_SECURITY_INFORMATION, ...) of one file to another.
uint32_t CopySecurity(const String& fromW, const String& toW, uint32_t info);

// Modify rights: read, write, execute and delete; not change-permissions and
// not take-ownership. For files and folders, and the same for registry keys.
constexpr uint32_t kModifyRights = 0x001301BF;
constexpr uint32_t kModifyRightsKey = 0x0003001F; // KEY_READ | KEY_WRITE | DELETE

// Lets ordinary users create, change and delete files under a product's folder:
// the built-in Users group (S-1-5-32-545) gets kModifyRights (kModifyRightsKey
// on a registry key), inherited by sub-folders and files when the object is a
// folder (by sub-keys on a key). Every existing entry, deny
// entries included, stays as it was; a list without restrictions (no DACL) is
// left alone, since it already allows everything. Ownership is taken only when
// the list cannot be read or written otherwise. ERROR_PATH_NOT_FOUND when a file
// object does not exist.
uint32_t GrantUsersModifyAccess(const String& path, int objectType = kSecurityFileObject);

// The list part of the above: `out` receives a copy of the ACL `acl` with the
// Users entry added after its explicit entries (before the inherited ones, which
// keeps a canonical list canonical); `changed` is false when an explicit entry
// already grants it, and `out` then stays empty. Result: a Win32 error code.
uint32_t WithUsersModifyEntry(const void* acl, int objectType, bool folder, String& out,
                              bool& changed);

} // namespace vd
