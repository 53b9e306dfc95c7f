#pragma once
// The package's registry entries: the product's own key and the registry-entry
// lines (CR LF lines of UTF-8 fields), read into what is to be written, the
// value data built from its type, and the texts of their failures. Portable;
// the writing is registry_entries_win.cpp.
//
// A line is one field, a key path with its root ("\HKLM\Software\V", or
// "\HKAU\..." for the same key in every user's hive), or six: key path, value
// name ("" for the default value), type number, data, "1" to write the value
// at installation, "1" to delete it at uninstallation. The lines go unchanged
// into [Registry2] of Uninstall.DAT, where the uninstaller reads them again.
#include <stdint.h>

#include "core/registry_path.h"
#include "core/string.h"
#include "core/vector.h"

namespace vd {

struct InstallState;

// A line's fields: separated by ",", each trimmed of blanks; a field may stand
// in double quotes, inside which "," is plain text and two double quotes are one.
Vector<String> SplitRegistryEntryFields(const String& line);

// The type numbers whose data text is read; any other number is written as
// that registry type without data.
constexpr uint32_t kEntryString = 1; // REG_SZ, variables expanded
constexpr uint32_t kEntryExpand = 2; // REG_EXPAND_SZ, kept for Windows to expand
constexpr uint32_t kEntryBinary = 3; // hexadecimal pairs, else the text's own bytes
constexpr uint32_t kEntryDword = 4;  // optional sign and decimal digits
constexpr uint32_t kEntryQword = 11; // decimal digits, unsigned

enum class RegistryEntryKind {
    Skip,    // an empty key path, or a value not written at installation
    Key,     // a key to create
    Value,   // a value to write
    Illegal, // neither one field nor six
};

struct RegistryEntry {
    RegistryEntryKind kind = RegistryEntryKind::Skip;
    // The key: in every user's hive, or below `root` (null when the path names
    // no root: the key cannot be had).
    bool allUsers = false;
    const RegistryRoot* root = nullptr;
    String subKey;    // UTF-16
    String valueName; // UTF-16
    uint32_t type = 0;
    // REG_SZ and REG_EXPAND_SZ: the UTF-16 text without its terminating zero
    // (a REG_SZ still to be expanded); every other type: the bytes to write.
    String data;
    String keyField; // field 1 and 2 as written, for the failure texts
    String nameField;
};

RegistryEntry ParseRegistryEntry(const String& line);

// The data bytes of a type from the field's UTF-8 text (the string types give
// UTF-16 text).
String RegistryEntryData(uint32_t type, const String& text);

// Each line of `lines` (CR LF, LF or CR ends one), in order, to `visit`.
template <typename Visit> void ForEachRegistryLine(const String& lines, Visit visit) {
    int32_t start = 0;
    const int32_t n = lines.Length();
    while (start < n) {
        int32_t end = lines.FindAny("\r\n", start);
        if (end < 0) end = n;
        visit(lines.Sub(start, end - start));
        start = end + (lines.Get(end) == '\r' && lines.Get(end + 1) == '\n' ? 2 : 1);
    }
}

// The texts the failures leave in InstallErrors (narrow, ANSI code page).
String IllegalEntryError(const String& line);
String KeyCreationError(const String& keyField);
String ValueWriteError(const String& nameField, const String& reasonW);
String ProductKeyError(const String& productRegistryW, uint32_t code, const String& reasonW);

// [Registry2] of the uninstall records: the lines as the package holds them,
// ended by CR LF.
void RecordRegistryLines(String& registry2, const String& lines);

// Windows: the product's key and the lines, with the 64-bit view for a 64-bit
// installation; failures to state.errors.
void InstallRegistryEntries(InstallState& state);

} // namespace vd
