/*
 * Turns the introduction and the package's texts into finished page texts. PageTexts gathers them
 * in one list, introduction first, and sends each non-empty one through Replaced, which picks the
 * form from the byte order mark. The placeholder values arrive as UTF-16 and are narrowed only for
 * a text without a mark.
 */
#include "installer/install_sequence_text.h"

#include "package/languages.h"
#include "package/settings_decoder.h"

namespace vd {

namespace {

String Narrow1252(const String& utf16) {
    String out;
    CodePageFromUtf16(out, utf16.WStr(), utf16.LengthW(), kCodePage1252, "?", kNoBestFit);
    return out;
}

void SwapPairs(String& bytes) {
    char* p = bytes.Data();
    for (int32_t i = 0; i + 1 < bytes.Length(); i += 2) {
        const char t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

// One text with its placeholders replaced, in the form it came in.
String Replaced(const String& text, const PlaceholderValues& v) {
    const ByteOrderMark mark = DetectByteOrderMark(text.Bytes(), text.Length());
    if (mark == ByteOrderMark::Ansi) {
        String out(text);
        ReplacePlaceholders(out, Narrow1252(v.productName), Narrow1252(v.description),
                            Narrow1252(v.windowsFolder));
        return out;
    }
    String body = text.Sub(2);
    if (body.Length() % 2) body.SetLength(body.Length() - 1); // half a unit is no text
    // The replacer works on little-endian units, so big-endian text is swapped for it and swapped
    // back afterwards: 00 41 becomes 41 00, then 00 41 again.
    if (mark == ByteOrderMark::Utf16BE) SwapPairs(body);
    ReplacePlaceholdersW(body, v.productName, v.description, v.windowsFolder);
    if (mark == ByteOrderMark::Utf16BE) SwapPairs(body);
    String out = text.Sub(0, 2);
    out.Append(body);
    return out;
}

} // namespace

Vector<String> PageTexts(const String& introduction, const Vector<String>& texts,
                         const PlaceholderValues& values) {
    Vector<String> all;
    if (!introduction.IsEmpty()) {
        // Without the mark, Replaced would take the UTF-16 introduction for narrow text.
        String marked("\xFF\xFE");
        marked.Append(introduction);
        all.Append(marked);
    }
    for (int32_t i = 0; i < texts.Count(); i++)
        all.Append(texts[i]);
    Vector<String> out;
    for (int32_t i = 0; i < all.Count(); i++)
        if (!all[i].IsEmpty()) out.Append(Replaced(all[i], values));
    return out;
}

} // namespace vd
