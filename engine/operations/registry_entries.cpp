/*
 * Turns one registry-entry line into a RegistryEntry without touching the registry. The line is
 * split into fields, their number decides between a key, a value and an illegal line, the key path
 * is resolved to a root or to all users, and the data text becomes bytes according to its type.
 * The other functions build the narrow failure texts and collect the lines for the uninstall
 * records.
 */
#include "operations/registry_entries.h"

#include "core/text.h"

namespace vd {

namespace {

String Utf16Field(const String& field) {
    return Utf16FromUtf8(field.CStr(), field.Length());
}

// UTF-8 or UTF-16 text as InstallErrors holds it.
String AnsiFromUtf8(const String& text) {
    const String wide = Utf16Field(text);
    return AnsiFromUtf16(wide.WStr(), wide.LengthW());
}

// Blanks go first, so "0A ff" gives the two bytes 0A FF. An odd length or a single character that
// is no hex digit makes the whole text literal, still without its blanks: "abc" gives the bytes of
// its three letters. Empty text gives no bytes.
String BinaryData(const String& text) {
    String compact;
    for (int32_t i = 0; i < text.Length(); i++)
        if (text.Get(i) != ' ' && text.Get(i) != '\t') compact.AppendChar(text.Get(i));
    bool hex = compact.Length() % 2 == 0;
    for (int32_t i = 0; hex && i < compact.Length(); i++)
        hex = IsHexDigit(compact.Get(i));
    if (!hex) return compact;
    String bytes;
    for (int32_t i = 0; i < compact.Length(); i += 2)
        bytes.AppendChar(char(HexValue(compact.Get(i)) * 16 + HexValue(compact.Get(i + 1))));
    return bytes;
}

// Decimal digits from `pos` up to the first other character, modulo 2^64.
uint64_t Digits(const String& text, int32_t pos) {
    uint64_t value = 0;
    // There is no length test here: the loop relies on Get giving a non-digit past the last
    // character.
    for (; IsDigit(text.Get(pos)); pos++)
        value = value * 10 + uint64_t(text.Get(pos) - '0');
    return value;
}

String LittleEndian(uint64_t value, int bytes) {
    String out;
    // The lowest byte comes first and higher bits are cut off: 258 in four bytes is 02 01 00 00.
    for (int i = 0; i < bytes; i++)
        out.AppendChar(char(value >> (8 * i)));
    return out;
}

} // namespace

Vector<String> SplitRegistryEntryFields(const String& line) {
    Vector<String> fields;
    int32_t i = 0;
    const int32_t n = line.Length();
    for (;;) {
        String& field = fields.Append();
        while (i < n && IsSpace(line.Get(i)))
            i++;
        if (i < n && line.Get(i) == '"') {
            for (i++; i < n; i++) {
                // The ++i looks at the character after a quote. If that is a quote too, the pair
                // is stored as one; otherwise the field is closed and i already stands behind it.
                // So "a""b" gives a"b. Without a closing quote the field runs to the end of the
                // line.
                if (line.Get(i) == '"' && line.Get(++i) != '"') break;
                field.AppendChar(line.Get(i));
            }
            // What stands between the closing quote and the next "," is no part of it.
            while (i < n && line.Get(i) != ',')
                i++;
        } else {
            const int32_t cut = line.FindChar(',', i);
            field = line.Sub(i, cut < 0 ? String::kMeasure : cut - i);
            field.TrimRight(" \t\r\n");
            i = cut < 0 ? n : cut;
        }
        // A comma at the very end still leads to one more round, so "a," gives two fields, the
        // second empty, and an empty line gives one empty field.
        if (i >= n) return fields;
        i++; // the ","
    }
}

String RegistryEntryData(uint32_t type, const String& text) {
    switch (type) {
    case kEntryString:
    case kEntryExpand:
        return Utf16Field(text);
    case kEntryBinary:
        return BinaryData(text);
    case kEntryDword: {
        const bool sign = text.Get(0) == '+' || text.Get(0) == '-';
        uint64_t value = Digits(text, sign ? 1 : 0);
        // Negation is modulo 2^64 and the low four bytes are kept, so "-1" gives FF FF FF FF.
        if (text.Get(0) == '-') value = 0 - value;
        return LittleEndian(value, 4);
    }
    case kEntryQword:
        return LittleEndian(Digits(text, 0), 8);
    default:
        return String();
    }
}

RegistryEntry ParseRegistryEntry(const String& line) {
    RegistryEntry e;
    Vector<String> fields = SplitRegistryEntryFields(line);
    if (fields.Count() != 1 && fields.Count() != 6) {
        e.kind = RegistryEntryKind::Illegal;
        return e;
    }
    // The entry still has its default kind Skip here, so a value not marked for installation is
    // passed over before its path, type or data is looked at.
    if (fields.Count() == 6 && !fields[4].Equals("1")) return e;
    e.keyField = fields[0];
    const String keyW = Utf16Field(fields[0]);
    // A blank line arrives as one empty field and is skipped rather than called illegal.
    if (keyW.IsEmpty() && fields.Count() == 1) return e;
    if (SplitAllUsersPath(keyW.WStr(), e.subKey))
        e.allUsers = true;
    else
        e.root = SplitRegistryPath(keyW.WStr(), e.subKey);
    if (fields.Count() == 1) {
        e.kind = RegistryEntryKind::Key;
        return e;
    }
    e.kind = RegistryEntryKind::Value;
    e.nameField = fields[1];
    e.valueName = Utf16Field(fields[1]);
    int32_t pos = 0;
    e.type = uint32_t(fields[2].ParseInt(pos));
    e.data = RegistryEntryData(e.type, fields[3]);
    return e;
}

String IllegalEntryError(const String& line) {
    String text("Illegal registry entry: ");
    text.Append(AnsiFromUtf8(line));
    text.Append("\r\n");
    return text;
}

String KeyCreationError(const String& keyField) {
    String text("Failed to create registry key: ");
    text.Append(AnsiFromUtf8(keyField));
    text.Append("\r\n");
    return text;
}

String ValueWriteError(const String& nameField, const String& reasonW) {
    String text("Failed to create registry value \"");
    text.Append(AnsiFromUtf8(nameField));
    text.Append("\": ");
    text.Append(AnsiFromUtf16(reasonW.WStr(), reasonW.LengthW()));
    text.Append("\r\n");
    return text;
}

String ProductKeyError(const String& productRegistryW, uint32_t code, const String& reasonW) {
    const String name = AnsiFromUtf16(productRegistryW.WStr(), productRegistryW.LengthW());
    const String reason = AnsiFromUtf16(reasonW.WStr(), reasonW.LengthW());
    return String::Formatted(
        "Error creating registry keys at \\Software\\%s\r\nCode %d: %s\r\n\r\n", name.CStr(),
        int(code), reason.CStr());
}

void RecordRegistryLines(String& registry2, const String& lines) {
    if (lines.IsEmpty()) return;
    registry2.Append(lines);
    // The closing CR LF keeps lines appended later from running into the last one.
    if (!lines.EndsWith("\r\n")) registry2.Append("\r\n");
}

} // namespace vd
