#pragma once
// The Windows registry: a key object that opens or creates keys and remembers
// where it was, values read and written with their flags and limits, key deletion
// (also recursive), the 32-bit and 64-bit views, and every user's hive.
//
// Error convention: every operation returns its result and leaves the registry's
// error code as the thread's last error (ERROR_SUCCESS after success). Nothing here
// shows a window or ends the process: a caller that needs a value decides what its
// absence means.
#include <windows.h>

#include "core/registry_path.h"
#include "core/string.h"
#include "core/vector.h"

namespace vd {

// Open flags (with every open). The view bits select the 32-bit or 64-bit registry
// (KEY_WOW64_32KEY / KEY_WOW64_64KEY) and are added to every access mask.
constexpr unsigned kRegNoPush = 0x01;   // do not remember the previous key
constexpr unsigned kRegOpenOnly = 0x40; // without it a missing key is created
constexpr unsigned kRegView64 = 0x100;
constexpr unsigned kRegView32 = 0x200;
constexpr unsigned kRegViewBits = kRegView64 | kRegView32;

// Access masks the callers use.
constexpr REGSAM kRegAccessRead = 0x20009;   // query, enumerate, read control
constexpr REGSAM kRegAccessWrite = 0x2000F;  // + set value, create sub-key
constexpr REGSAM kRegAccessDelete = 0x3000F; // + delete

// Key-exists flag: test with KEY_READ (otherwise KEY_ALL_ACCESS).
constexpr unsigned kRegExistsRead = 0x04;

// Read flags.
constexpr unsigned kRegReadWide = 0x1000;     // a narrow name is read as UTF-16
constexpr unsigned kRegKeepNul = 0x2000;      // keep the string's terminating NUL
constexpr int32_t kRegMaxValueSize = 1048576; // larger values are refused

// Write flags.
constexpr unsigned kRegDeleteEmpty = 0x08; // empty data deletes the value
constexpr unsigned kRegBinary = 0x80;      // REG_BINARY
constexpr unsigned kRegExpand = 0x100;     // REG_EXPAND_SZ (otherwise REG_SZ)
constexpr unsigned kRegAnsiName = 0x1000;  // narrow name in the ANSI code page

// Delete-key flags (with the view bits).
constexpr unsigned kRegEmptyOnly = 0x20;

enum RegDeleteResult : int {
    kRegDeleted = 1,
    kRegNotFound = 2,
    kRegDeleteFailed = 3,
    kRegNotEmpty = 4,
    kRegBadRoot = 5,
};

// Open results.
enum RegOpenResult : int { kRegOpenFailed = 0, kRegOpened = 1, kRegCreated = 2 };

// Owns one open HKEY (never a predefined root). Closing keeps the last error.
class RegistryHandle {
  public:
    RegistryHandle() = default;
    explicit RegistryHandle(HKEY key) : key_(key) {}
    RegistryHandle(RegistryHandle&& other) noexcept : key_(other.Detach()) {}
    RegistryHandle& operator=(RegistryHandle&& other) noexcept;
    RegistryHandle(const RegistryHandle&) = delete;
    RegistryHandle& operator=(const RegistryHandle&) = delete;
    ~RegistryHandle() { Close(); }

    HKEY Get() const { return key_; }
    bool IsOpen() const { return key_ != nullptr; }
    // True when nothing was open or RegCloseKey succeeded.
    bool Close();
    HKEY Detach();
    void Reset(HKEY key);

  private:
    HKEY key_ = nullptr;
};

// A value as read: strings, expandable strings, multi-strings and binaries keep
// their bytes in `data`; a 4-byte REG_DWORD gives `number`.
struct RegistryValue {
    DWORD type = REG_NONE;
    String data;
    uint32_t number = 0;
};

// The key object. Opening one level below another pushes the previous key, so
// closing returns to it with its path text.
class RegistryKey {
  public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() { CloseAll(); }

    // Returns kRegOpenFailed (last error set), kRegOpened or kRegCreated. `root` may
    // be a predefined root or an open key. The narrow sub-key is in the narrow text
    // form ("|" + UTF-8, else ANSI).
    int Open(HKEY root, const char16_t* subKey, unsigned flags, REGSAM access);
    int Open(HKEY root, const char* subKey, unsigned flags, REGSAM access);
    // Below the current key; fails with ERROR_INVALID_HANDLE when none is open.
    int OpenBelow(const char16_t* subKey, unsigned flags, REGSAM access);
    int OpenBelow(const char* subKey, unsigned flags, REGSAM access);
    // "\HKLM\Software\X" or "\HKLM"; ERROR_BAD_PATHNAME when no root matches.
    int OpenPath(const char16_t* fullPath, unsigned flags, REGSAM access);
    int OpenPath(const char* fullPath, unsigned flags, REGSAM access);

    // Closes the current key and returns to the remembered one (if any).
    void Close();
    void CloseAll();

    bool IsOpen() const { return handle_ != nullptr; }
    HKEY Handle() const { return handle_; }
    // "HKEY_LOCAL_MACHINE\Software\X\" (UTF-16); empty when nothing is open.
    const String& PathText() const { return path_; }

    // Reads a value of the current key (see the read flags). A narrow name is read
    // with the narrow API (narrow string data) unless kRegReadWide; a UTF-16 name
    // always with the wide API. Strings lose their terminating NUL unless
    // kRegKeepNul. Values above 1 MiB, DWORDs of another size and other types fail.
    bool ReadValue(const char* name, RegistryValue& out, unsigned flags = 0);
    bool ReadValue(const char16_t* name, RegistryValue& out, unsigned flags = 0);
    // Conveniences over ReadValue: UTF-16 text of a REG_SZ/REG_EXPAND_SZ value,
    // the number of a REG_DWORD.
    bool ReadString(const char16_t* name, String& text, unsigned flags = 0);
    bool ReadDword(const char16_t* name, uint32_t& number, unsigned flags = 0);

    // Writes UTF-16 text as REG_SZ (REG_EXPAND_SZ with kRegExpand), or the bytes as
    // REG_BINARY with kRegBinary. With kRegDeleteEmpty empty data deletes the value.
    bool WriteValue(const char16_t* name, const String& data, unsigned flags = 0);
    bool WriteString(const char16_t* name, const char16_t* text, unsigned flags = 0);
    // The name in the narrow text form, or in the ANSI code page with kRegAnsiName.
    bool WriteValue(const char* name, const String& data, unsigned flags = 0);
    bool WriteDword(const char16_t* name, uint32_t number);
    bool WriteDword(const char* name, uint32_t number, unsigned flags = 0);

    // True when deleted.
    bool DeleteValue(const char16_t* name);
    bool DeleteValue(const char* name);

    // A sub-key of the current key: RegDeleteResult. Recursive unless
    // kRegEmptyOnly, which refuses a key with sub-keys or values (kRegNotEmpty).
    int DeleteSubKey(const char16_t* subKey, unsigned flags);
    // Every sub-key of the current key: 1 all deleted, 2 there were none, 3 one failed.
    int DeleteAllSubKeys(unsigned flags);

    bool EnumSubKeys(Vector<String>& namesW);
    bool EnumSubKeysNarrow(Vector<String>& names); // in the narrow text form
    // No sub-keys and no values.
    bool IsEmpty();

  private:
    int OpenFrom(HKEY parent, const String& parentPath, const char16_t* subKey,
                 const char16_t* pathSubKey, unsigned flags, REGSAM access);

    struct Saved {
        HKEY handle = nullptr;
        String path;
    };
    HKEY handle_ = nullptr; // owned unless it is a predefined root
    String path_;
    Vector<Saved> saved_;
};

// Root handle of a table entry.
inline HKEY RootHandle(const RegistryRoot* root) {
    return reinterpret_cast<HKEY>(static_cast<uintptr_t>(root->handle));
}

// Whether the key opens, with KEY_READ (kRegExistsRead) or KEY_ALL_ACCESS; the view
// bits of `flags` apply.
bool RegistryKeyExists(HKEY root, const char16_t* subKey, unsigned flags = 0);

// "Software\X\Name" under `root`: the value as UTF-16 text (strings; a DWORD as
// its decimal number), or `def` when the key or the value is missing.
String ReadRegistryText(HKEY root, const char16_t* keyAndValue, const char16_t* def,
                        unsigned flags = 0);

// RegDeleteResult. A key below `root` (recursive unless kRegEmptyOnly), or by full
// path ("\HKLM\Software\X"; kRegBadRoot with last error 161 when no root matches).
int DeleteRegistryKey(HKEY root, const char16_t* subKey, unsigned flags);
int DeleteRegistryKeyByPath(const char16_t* fullPath, unsigned flags);

// The security identifiers of every user hive: the profile list, or the sub-keys
// of HKEY_USERS without ".DEFAULT" and "..._Classes" when it cannot be read.
bool ListUserHives(Vector<String>& sidsW, unsigned flags = 0);
// In HKEY_USERS\<sid>\relativeKey of every hive. True only when all succeeded.
bool CreateKeyInEveryHive(const char16_t* relativeKey, unsigned flags = 0);
bool DeleteKeyInEveryHive(const char16_t* relativeKey, unsigned deleteFlags);
bool WriteValueInEveryHive(const char16_t* relativeKey, const char16_t* name, const String& data,
                           unsigned writeFlags, unsigned openFlags = 0);
bool WriteDwordInEveryHive(const char16_t* relativeKey, const char16_t* name, uint32_t number,
                           unsigned openFlags = 0);
bool DeleteValueInEveryHive(const char16_t* relativeKey, const char16_t* name,
                            unsigned openFlags = 0);

} // namespace vd
