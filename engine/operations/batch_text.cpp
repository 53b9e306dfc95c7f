/*
 * Puts a line that sets the code page before a batch text and encodes the text to match.
 */
#include "operations/batch_text.h"

namespace vd {

namespace {

bool HasNonAscii(const String& text) {
    for (int32_t i = 0; i < text.LengthW(); i++)
        if (text.GetW(i) > 127) return true;
    return false;
}

} // namespace

String EncodeBatchText(const String& text, bool windows7OrLater) {
    String body;
    String out;
    if (windows7OrLater && HasNonAscii(text)) {
        out.Assign("@chcp 65001 >nul\r\n");
        body = Utf8FromUtf16(text.WStr(), text.LengthW());
    } else {
        // Plain ASCII text comes here on every Windows version, since its bytes are the same in
        // both encodings.
        out.Assign("@chcp 1252 >nul\r\n");
        CodePageFromUtf16(body, text.WStr(), text.LengthW(), kCodePage1252, "?", kNoBestFit);
    }
    out.Append(body);
    return out;
}

} // namespace vd
