/*
 * Scans quoted items out of stored list values and decides what a shared file's count becomes.
 * Both list parsers move a position through the text with NextQuoted: the shared-file parser jumps
 * from semicolon to semicolon and tolerates other text between, while the font parser accepts
 * nothing but blanks and stops at anything else. Shared-file items then lose their markers from
 * the end backwards. Results are returned by value, and neither registry nor disk is touched.
 */
#include "uninstall/uninstall_entry_lists.h"

#include <utility>

namespace vd {

namespace {

constexpr char kTypeLibraryMark = char(0xA9);

// Whether the last bytes of s[0..n) are a UTF-8 lead byte without all of its
// continuation bytes.
bool EndsInPartialUtf8(const char* s, int32_t n) {
    int32_t tail = 0;
    while (tail < 3 && tail < n && (uint8_t(s[n - 1 - tail]) & 0xC0) == 0x80)
        tail++;
    if (tail == n) return false;
    const uint8_t lead = uint8_t(s[n - 1 - tail]);
    // Continuation bytes the lead calls for: after E2 82 one is found but two are needed, so the
    // character is unfinished.
    const int32_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    return need > tail;
}

// The text of the quoted item that starts at or after `pos`, with doubled
// quotes made single; `pos` ends after its closing quote. False when no
// item starts there.
bool NextQuoted(const String& text, int32_t& pos, String& item, bool doubledQuotes) {
    item.Clear();
    const int32_t open = text.FindChar('"', pos);
    if (open < 0) return false;
    int32_t i = open + 1;
    for (; i < text.Length(); i++) {
        const char c = text.Get(i);
        if (c == '"') {
            // A doubled quote stays in the item as one; the extra step skips its twin.
            if (!doubledQuotes || text.Get(i + 1) != '"') break;
            i++;
        }
        item.AppendChar(c);
    }
    pos = i + 1;
    return true;
}

void SkipBlanks(const String& text, int32_t& pos) {
    while (pos < text.Length() && (text.Get(pos) == ' ' || text.Get(pos) == '\t'))
        pos++;
}

} // namespace

SharedFileItem ParseSharedFileEntry(const String& entry) {
    SharedFileItem item;
    int32_t n = entry.Length();
    if (entry.Get(n - 1) == '^') item.comServer = true, n--;
    if (n > 0 && entry.Get(n - 1) == ' ') item.keep = true, n--;
    // In a "|" path ending in C3 A9, the bytes before A9 end in a lone lead byte, so A9 completes
    // the character and is no marker.
    if (n > 0 && entry.Get(n - 1) == kTypeLibraryMark &&
        !(entry.Get(0) == '|' && EndsInPartialUtf8(entry.CStr(), n - 1)))
        item.typeLibrary = true, n--;
    item.path = entry.Sub(0, n);
    return item;
}

Vector<SharedFileItem> ParseSharedFiles(const String& value) {
    Vector<SharedFileItem> items;
    String entry;
    for (int32_t pos = 0; NextQuoted(value, pos, entry, true);) {
        SharedFileItem item = ParseSharedFileEntry(entry);
        if (!item.path.IsEmpty()) items.Append(std::move(item));
        // Searching from behind the closing quote keeps a semicolon inside a path from splitting
        // it.
        const int32_t next = value.FindChar(';', pos);
        if (next < 0) break;
        pos = next + 1;
    }
    return items;
}

SharedCountDecision DecideSharedCount(bool valueExists, int32_t count) {
    SharedCountDecision d;
    if (!valueExists) return d;
    // A count of 3 is written back as 2; 1, 0 and -4 all give 0. Testing before subtracting also
    // keeps the lowest negative number from overflowing.
    d.newCount = count < 1 ? 0 : uint32_t(count - 1);
    d.noLongerUsed = d.newCount == 0;
    d.deleteValue = d.newCount == 0;
    d.writeCount = !d.deleteValue;
    return d;
}

Vector<ProductFont> ParseProductFonts(const String& value) {
    Vector<ProductFont> fonts;
    String name, file;
    for (int32_t pos = 0;;) {
        SkipBlanks(value, pos);
        // NextQuoted alone would run ahead to any later quote and could pair a name with the wrong
        // file.
        if (value.Get(pos) != '"' || !NextQuoted(value, pos, name, false)) break;
        SkipBlanks(value, pos);
        if (value.Get(pos) != '"' || !NextQuoted(value, pos, file, false)) break;
        if (name.IsEmpty() || file.IsEmpty()) break;
        ProductFont& font = fonts.Append();
        font.name = name;
        font.file = file;
    }
    return fonts;
}

} // namespace vd
