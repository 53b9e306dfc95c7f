#include "installer/install_sequence_text.h"

#include "core/text.h"
#include "package/languages.h"
#include "package/settings_decoder.h"

namespace vd {

namespace {

bool IsConversion(char16_t c) {
    return c == 's' || c == 'S' || c == 'c' || c == 'C' || c == 'd' || c == 'i' || c == 'u' ||
           c == 'x' || c == 'X' || c == 'o' || c == 'f' || c == 'g' || c == 'e' || c == 'p';
}

bool IsModifier(char16_t c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || c == '*' || c == 'l' ||
           c == 'h' || c == 'I' || c == 'L' || c == 'z' || c == 'j' || c == 't' || c == 'w' ||
           IsDigit(c);
}

} // namespace

String FillMessageText(const String& text, const String* values, int32_t count) {
    String out;
    const int32_t n = text.LengthW();
    int32_t next = 0;
    for (int32_t i = 0; i < n; i++) {
        const char16_t c = text.GetW(i);
        if (c != u'%') {
            out.AppendCharW(c);
            continue;
        }
        if (text.GetW(i + 1) == u'%') {
            out.AppendCharW(u'%');
            i++;
            continue;
        }
        int32_t j = i + 1;
        while (j < n && IsModifier(text.GetW(j)))
            j++;
        if (j >= n || !IsConversion(text.GetW(j))) {
            out.AppendCharW(c); // not a conversion: the percent sign stays as written
            continue;
        }
        if (next < count) out.Append(values[next]);
        next++;
        i = j;
    }
    return out;
}

String FilledMessage(int n, const String& a, const String& b, const String& c) {
    const String values[3] = {a, b, c};
    return FillMessageText(Message(n), values, 3);
}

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
