#pragma once
// The Windows registry: a key object that opens or creates keys and remembers
// where it was, values read and written with their flags and limits, key deletion
// (also recursive), the 32-bit and 64-bit views, and every user's hive.
//
// Error convention: every operation returns its result (a bool, or a RegOpenResult or
// RegDeleteResult, which must be looked at) and leaves the registry's error code as
// the thread's last error (ERROR_SUCCESS after success). Nothing here shows a window
// or ends the process: a caller that needs a value decides what its absence means.
#include <windows.h>

#include "core/flags.h"
#include "core/registry_path.h"
#include "core/string.h"
#include "core/vector.h"

namespace vd {

// Flags of every registry call. Each is its own bit, so one set can go to opening,
// reading and writing alike; none is stored anywhere, so the numbers are free.
using RegFlags = Flags<struct RegFlagTag>;

// Open flags (with every open). The view bits select the 32-bit or 64-bit registry
// and are added to every access mask, so they are KEY_WOW64_64KEY and KEY_WOW64_32KEY.
constexpr RegFlags kRegNoPush{0x01};   // do not remember the previous key
constexpr RegFlags kRegOpenOnly{0x40}; // without it a missing key is created
constexpr RegFlags kRegView64{0x100};
constexpr RegFlags kRegView32{0x200};
constexpr RegFlags kRegViewBits = kRegView64 | kRegView32;

// Access masks the callers use.
constexpr REGSAM kRegAccessRead = 0x20009;   // query, enumerate, read control
constexpr REGSAM kRegAccessWrite = 0x2000F;  // + set value, create sub-key
constexpr REGSAM kRegAccessDelete = 0x3000F; // + delete

// Key-exists flag: test with KEY_READ (otherwise KEY_ALL_ACCESS).
constexpr RegFlags kRegExistsRead{0x04};

// Read flags.
constexpr RegFlags kRegReadWide{0x1000};      // a narrow name is read as UTF-16
constexpr RegFlags kRegKeepNul{0x2000};       // keep the string's terminating NUL
constexpr int32_t kRegMaxValueSize = 1048576; // larger values are refused

// Write flags.
constexpr RegFlags kRegDeleteEmpty{0x08}; // empty data deletes the value
constexpr RegFlags kRegBinary{0x80};      // REG_BINARY
constexpr RegFlags kRegExpand{0x4000};    // REG_EXPAND_SZ (otherwise REG_SZ)
constexpr RegFlags kRegAnsiName{0x8000};  // narrow name in the ANSI code page

// Delete-key flags (with the view bits).
constexpr RegFlags kRegEmptyOnly{0x20};

static_assert(DistinctBits<RegFlagTag>({kRegNoPush, kRegOpenOnly, kRegView64, kRegView32,
                                        kRegExistsRead, kRegReadWide, kRegKeepNul, kRegDeleteEmpty,
                                        kRegBinary, kRegExpand, kRegAnsiName, kRegEmptyOnly}));
static_assert(kRegView64.bits == KEY_WOW64_64KEY && kRegView32.bits == KEY_WOW64_32KEY);

// The formatter takes an attribute here for the start of an initialiser.
// clang-format off
enum [[nodiscard]] RegDeleteResult : int {
    kRegDeleted = 1,
    kRegNotFound = 2,
    kRegDeleteFailed = 3,
    kRegNotEmpty = 4,
    kRegBadRoot = 5,
};

// Open results.
enum [[nodiscard]] RegOpenResult : int { kRegOpenFailed = 0, kRegOpened = 1, kRegCreated = 2 };
// clang-format on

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
    RegOpenResult Open(HKEY root, const char16_t* subKey, RegFlags flags, REGSAM access);
    RegOpenResult Open(HKEY root, const char* subKey, RegFlags flags, REGSAM access);
    // Below the current key; fails with ERROR_INVALID_HANDLE when none is open.
    RegOpenResult OpenBelow(const char16_t* subKey, RegFlags flags, REGSAM access);
    RegOpenResult OpenBelow(const char* subKey, RegFlags flags, REGSAM access);
    // "\HKLM\Software\X" or "\HKLM"; ERROR_BAD_PATHNAME when no root matches.
    RegOpenResult OpenPath(const char16_t* fullPath, RegFlags flags, REGSAM access);
    RegOpenResult OpenPath(const char* fullPath, RegFlags flags, REGSAM access);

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
    bool ReadValue(const char* name, RegistryValue& out, RegFlags flags = {});
    bool ReadValue(const char16_t* name, RegistryValue& out, RegFlags flags = {});
    // Conveniences over ReadValue: UTF-16 text of a REG_SZ/REG_EXPAND_SZ value,
    // the number of a REG_DWORD.
    bool ReadString(const char16_t* name, String& text, RegFlags flags = {});
    bool ReadDword(const char16_t* name, uint32_t& number, RegFlags flags = {});

    // Writes UTF-16 text as REG_SZ (REG_EXPAND_SZ with kRegExpand), or the bytes as
    // REG_BINARY with kRegBinary. With kRegDeleteEmpty empty data deletes the value.
    bool WriteValue(const char16_t* name, const String& data, RegFlags flags = {});
    bool WriteString(const char16_t* name, const char16_t* text, RegFlags flags = {});
    // The name in the narrow text form, or in the ANSI code page with kRegAnsiName.
    bool WriteValue(const char* name, const String& data, RegFlags flags = {});
    bool WriteDword(const char16_t* name, uint32_t number);
    bool WriteDword(const char* name, uint32_t number, RegFlags flags = {});

    // True when deleted.
    bool DeleteValue(const char16_t* name);
    bool DeleteValue(const char* name);

    // A sub-key of the current key: RegDeleteResult. Recursive unless
    // kRegEmptyOnly, which refuses a key with sub-keys or values (kRegNotEmpty).
    RegDeleteResult DeleteSubKey(const char16_t* subKey, RegFlags flags);
    // Every sub-key of the current key: kRegDeleted, kRegNotFound when there were
    // none, kRegDeleteFailed when one failed.
    RegDeleteResult DeleteAllSubKeys(RegFlags flags);

    bool EnumSubKeys(Vector<String>& namesW);
    bool EnumSubKeysNarrow(Vector<String>& names); // in the narrow text form
    // No sub-keys and no values.
    bool IsEmpty();

  private:
    RegOpenResult OpenFrom(HKEY parent, const String& parentPath, const char16_t* subKey,
                           const char16_t* pathSubKey, RegFlags flags, REGSAM access);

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
bool RegistryKeyExists(HKEY root, const char16_t* subKey, RegFlags flags = {});

// "Software\X\Name" under `root`: the value as UTF-16 text (strings; a DWORD as
// its decimal number), or `def` when the key or the value is missing.
String ReadRegistryText(HKEY root, const char16_t* keyAndValue, const char16_t* def,
                        RegFlags flags = {});

// RegDeleteResult. A key below `root` (recursive unless kRegEmptyOnly), or by full
// path ("\HKLM\Software\X"; kRegBadRoot with last error 161 when no root matches).
RegDeleteResult DeleteRegistryKey(HKEY root, const char16_t* subKey, RegFlags flags);
RegDeleteResult DeleteRegistryKeyByPath(const char16_t* fullPath, RegFlags flags);

// The security identifiers of every user hive: the profile list, or the sub-keys
// of HKEY_USERS without ".DEFAULT" and "..._Classes" when it cannot be read.
bool ListUserHives(Vector<String>& sidsW, RegFlags flags = {});
// In HKEY_USERS\<sid>\relativeKey of every hive. True only when all succeeded.
bool CreateKeyInEveryHive(const char16_t* relativeKey, RegFlags flags = {});
bool DeleteKeyInEveryHive(const char16_t* relativeKey, RegFlags deleteFlags);
bool WriteValueInEveryHive(const char16_t* relativeKey, const char16_t* name, const String& data,
                           RegFlags writeFlags, RegFlags openFlags = {});
bool WriteDwordInEveryHive(const char16_t* relativeKey, const char16_t* name, uint32_t number,
                           RegFlags openFlags = {});
bool DeleteValueInEveryHive(const char16_t* relativeKey, const char16_t* name,
                            RegFlags openFlags = {});

} // namespace vd
