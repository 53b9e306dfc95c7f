#pragma once
// The values of the product's uninstall entry, in the order they are written,
// each with its rule for when it is written, deleted or left alone (portable,
// so the rules are tested on the host). The Windows half writes the list.
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "package/settings.h"

namespace vd {

enum class EntryValueKind : uint8_t { Text, Dword };
enum class EntryAction : uint8_t {
    Write,
    Delete, // the value goes, so an earlier installation's does not linger
    Leave,  // neither written nor deleted
};

struct EntryValue {
    const char* name = "";
    EntryValueKind kind = EntryValueKind::Text;
    EntryAction action = EntryAction::Write;
    String text; // UTF-16
    uint32_t number = 0;
};

// What the entry records besides the settings. UTF-16 unless marked.
struct EntryFacts {
    String uninstallerPath;
    String installerPath;
    String productIconPath; // empty: no "product.ico" was written
    String startMenuFolder;
    String sharedDir;
    String fonts;       // narrow (ANSI code page)
    String sharedFiles; // narrow (ANSI code page)
    String backgroundTitle;
    String installDir;
    int64_t sizeEstimate = 0; // bytes
    int year = 0, month = 0, day = 0;
};

// `"<uninstaller>" /u:"<key>"`, with " /a " after the path's closing quote
// for the quiet form.
String UninstallCommand(const String& uninstallerPath, const String& uninstallKeyW, bool quiet);
// The entry's key name: UninstallKey, or the narrow product name when it is
// empty or blank (UTF-16).
String UninstallKeyName(const InstallSettings& settings);
// The number at the start of the version and the one after its first "."; false
// (both 0) when there is no ".".
bool VersionNumbers(const String& versionNarrow, uint32_t& major, uint32_t& minor);
// A factor as short decimal text: 1 gives "1", 1.25 "1.25".
String DecimalText(double v);
// "%02X%02X%02X" of a colour reference's red, green and blue bytes.
String ColorText(uint32_t colorRef);
// Eight digits: the four-digit year, the month and the day.
String InstallDateText(int year, int month, int day);

// Every value from UninstallString to StretchMode, then (after the package's
// extra values) InstallLocation and InstallDate.
void EntryValuesBeforeExtras(const InstallSettings& s, const EntryFacts& f,
                             Vector<EntryValue>& out);
void EntryValuesAfterExtras(const EntryFacts& f, Vector<EntryValue>& out);

// One of the package's extra values, resolved: where it goes and what is written.
struct ExtraValueTarget {
    bool inEntry = true; // a value of the uninstall entry itself
    String keyPath;      // otherwise: the full key path ("\HKLM\Software\X", UTF-16)
    String valueName;    // UTF-16
    EntryValue value;    // Text (REG_SZ or, with expand, REG_EXPAND_SZ) or Dword
    bool expand = false;
};
// False for a kind other than 1, 2 and 4 (the package is corrupt). `expanded`
// is the value text after its variables were expanded (UTF-16).
bool ResolveExtraValue(const UninstallValue& entry, const String& expanded, ExtraValueTarget& out);

// A read-me or licence text kept in the installation folder, and its file name.
struct KeptText {
    int32_t index = 0; // in the package's list
    String name;       // narrow
};
// "<base>.txt" when the only text written is the list's last one, otherwise
// "<base>1.txt", "<base>2.txt", ... counting the texts written. Empty texts are
// not written.
void KeptTextNames(const Vector<String>& texts, const char* base, Vector<KeptText>& out);

} // namespace vd

VD_TYPE_NAME(vd::EntryValue, "struct EntryValue")
VD_TYPE_NAME(vd::KeptText, "struct KeptText")
