/*
 * Walks a message once, copying plain characters and putting the next value in place of each
 * conversion. Values are inserted whole and not scanned again, so a percent sign inside one stays
 * text. "%-5d of %s" with the single value "3" becomes "3 of ".
 */
#include "package/message_fill.h"

#include "core/text.h"
#include "package/languages.h"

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
        // A blank counts as a flag, so "5% done" contains the conversion "% d"; a literal percent
        // sign there has to be written "%%".
        while (j < n && IsModifier(text.GetW(j)))
            j++;
        if (j >= n || !IsConversion(text.GetW(j))) {
            out.AppendCharW(c); // not a conversion: the percent sign stays as written
            continue;
        }
        if (next < count) out.Append(values[next]);
        next++;
        // Lands on the conversion letter; the loop's own step then moves past it.
        i = j;
    }
    return out;
}

String FilledMessage(int n, const String& a, const String& b, const String& c) {
    const String values[3] = {a, b, c};
    return FillMessageText(Message(n), values, 3);
}

} // namespace vd
