/*
 * Turns single lines of Uninstall.DAT into typed requests: a registry key or value to delete, or
 * an installer package with its UI level. Both registry parsers pass their key path through
 * ResolveTarget, which accepts a known root or the all-users prefix and insists on a subkey.
 * Nothing is deleted here, and a line that does not fit is reported as false or as a removal of
 * None.
 */
#include "uninstall/uninstall_sections.h"

#include "core/text.h"

namespace vd {

namespace {

// "\HKAU\..." or a root's path prefix; a key below the root is required, so
// that no line can name a whole root.
bool ResolveTarget(const String& keyW, RegistryTarget& t) {
    t = RegistryTarget();
    if (SplitAllUsersPath(keyW.WStr(), t.subKey)) {
        t.allUsers = true;
    } else {
        t.root = SplitRegistryPath(keyW.WStr(), t.subKey);
        if (!t.root) return false;
    }
    // Trimmed before the test, so a subkey of backslashes alone counts as empty and is refused.
    t.subKey.TrimRightW(u"\\");
    return !t.subKey.IsEmpty();
}

int32_t CountChar(const String& text, char c) {
    int32_t n = 0;
    for (int32_t i = 0; i < text.Length(); i++)
        n += text.Get(i) == c;
    return n;
}

// A whole text that is an optional sign and decimal digits.
bool ParseWholeInt(const String& text, int32_t& value) {
    int32_t pos = 0;
    value = text.ParseInt(pos);
    const int32_t digitsFrom = text.Get(0) == '+' || text.Get(0) == '-' ? 1 : 0;
    // "-" fails because no digit follows the sign, "3x" because parsing stops at 1 of 2
    // characters.
    return pos > digitsFrom && pos == text.Length();
}

} // namespace

bool ParseRegistryValueLine(const String& line, RegistryTarget& key, String& valueName) {
    String keyPath, name;
    SplitKeyAndValue(line.CStr(), keyPath, name);
    valueName = Utf16FromUtf8(name.CStr(), name.Length());
    return ResolveTarget(Utf16FromNarrowForm(keyPath.CStr(), keyPath.Length()), key);
}

Registry2Line ParseRegistry2Line(const String& line) {
    Registry2Line out;
    Vector<String> fields = SplitRegistryEntryFields(line);
    if (fields.Count() == 1) {
        if (CountChar(fields[0], '\\') <= 1) return out;
        if (ResolveTarget(Utf16FromUtf8(fields[0].CStr(), fields[0].Length()), out.key))
            out.removal = Registry2Removal::EmptyKey;
        return out;
    }
    if (fields.Count() != 6 || !fields[5].Equals("1")) return out;
    // The removal kind is set only after the key resolves, so a bad key leaves None.
    if (!ResolveTarget(Utf16FromUtf8(fields[0].CStr(), fields[0].Length()), out.key)) return out;
    out.valueName = Utf16FromUtf8(fields[1].CStr(), fields[1].Length());
    out.removal = Registry2Removal::Value;
    return out;
}

bool ParseMsiLine(const String& line, String& packagePath, int32_t& uiLevel) {
    String text(line);
    text.Trim(" \t\r\n");
    const int32_t close = text.FindChar('"', 1);
    // The search starts at 1 to skip the opening quote; close < 2 also refuses the empty path
    // `""`. For `"a.msi",3` close is 6, the path is the 5 characters from 1, and the level text
    // starts at 7.
    if (text.Get(0) != '"' || close < 2) return false;
    String level = text.Sub(close + 1);
    level.TrimLeft(" \t");
    if (level.Get(0) != ',') return false;
    level.Delete(0, 1);
    level.Trim(" \t");
    // A failed parse may already have changed uiLevel; packagePath is written only on success.
    if (!ParseWholeInt(level, uiLevel)) return false;
    packagePath = text.Sub(1, close - 1);
    return true;
}

} // namespace vd
