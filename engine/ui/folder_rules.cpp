#include "ui/folder_rules.h"

#include "core/units.h"

namespace vd {

bool StartMenuNameAllowed(const String& name) {
    const int32_t n = name.LengthW();
    for (int32_t i = 0; i < n; i++) {
        const char16_t c = name.GetW(i);
        for (const char16_t* bad = u"/\"<>|*?:;"; *bad; bad++)
            if (c == *bad) return false;
        if (c == u'\\' && (i == 0 || name.GetW(i - 1) == u'\\')) return false;
    }
    return true;
}

char16_t TypedDriveLetter(const String& text) {
    const int32_t start = text.LengthW() > 0 && text.GetW(0) == u'|' ? 1 : 0;
    if (text.LengthW() < start + 2 || text.GetW(start + 1) != u':') return 0;
    char16_t c = text.GetW(start);
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return c >= u'A' && c <= u'Z' ? c : 0;
}

String SpaceLine(const String& label, int64_t bytes) {
    String line = label;
    line.AppendCharW(u' ');
    line.Append(Utf16FromUtf8(FormatByteSize(bytes).CStr()));
    return line;
}

} // namespace vd
