// Named conversions between code-page text, UTF-8 and UTF-16, the narrow
// text form, and byte-order marks.
#include <string.h>

#include "core/string.h"
#include "core/textconv.h"

namespace vd {
namespace {

int32_t MeasureBytes(const void* src, int32_t len) {
    // Null counts as empty whatever length is given, so the conversions succeed with an empty
    // result.
    if (!src) return 0;
    if (len == String::kMeasure) return int32_t(strlen(static_cast<const char*>(src)));
    return len < 0 ? 0 : len;
}

int32_t MeasureUnits(const char16_t* src, int32_t len) {
    if (!src) return 0;
    if (len == String::kMeasure) {
        int32_t n = 0;
        while (src[n])
            n++;
        return n;
    }
    return len < 0 ? 0 : (len > 0x3FFFFFFF ? 0x3FFFFFFF : len);
}

// Copies 16-bit units, swapping each byte pair when asked; a dangling odd byte is dropped.
void CopyUnits(String& out, const void* src, int32_t bytes, bool swap) {
    // A single source byte rounds down to 0, which leaves `out` empty with a null buffer; the swap
    // loop then does not run.
    out.AssignBytes(src, bytes & ~1);
    if (!swap) return;
    char* p = out.Data();
    for (int32_t i = 0; i + 1 < out.Length(); i += 2) {
        char t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

// Halves of surrogate pairs are far above 0x80, so such text fails here. Empty text passes.
bool IsAscii(const char16_t* s, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (s[i] >= 0x80) return false;
    return true;
}

} // namespace

bool Utf16FromCodePage(String& out, const void* src, int32_t len, int cp) {
    // This releases the buffer of `out` before the source is read, so `src` must not point into
    // it.
    out.Clear();
    len = MeasureBytes(src, len);
    if (len == 0) return true;
    // Resolved first, so that the tests and the calls below see an actual code page number.
    if (cp == kCodePageAnsi) cp = AnsiCodePage();
    if (cp == kCodePageUtf16LE || cp == kCodePageUtf16BE) {
        CopyUnits(out, src, len, cp == kCodePageUtf16BE);
        return true;
    }
    const char* s = static_cast<const char*>(src);
    // The first call has no destination and only measures; the second fills a buffer of exactly
    // that many units.
    int32_t n = DecodeCodePage(cp, s, len, nullptr, 0);
    // The source is not empty here, so no output means failure. The upper limit keeps n * 2 within
    // int32_t.
    if (n <= 0 || n > 0x3FFFFFFF) return false;
    out.SetLengthExact(n * 2);
    // A different count on the second pass is a failure too, and the partial text is discarded.
    if (DecodeCodePage(cp, s, len, out.DataW(), n) != n) {
        out.Clear();
        return false;
    }
    return true;
}

bool CodePageFromUtf16(String& out, const char16_t* src, int32_t len, int cp,
                       const char* defaultChar, int flags) {
    out.Clear();
    len = MeasureUnits(src, len);
    if (len == 0) return true;
    if (cp == kCodePageAnsi) cp = AnsiCodePage();
    if (cp == kCodePageUtf16LE || cp == kCodePageUtf16BE) {
        CopyUnits(out, src, len * 2, cp == kCodePageUtf16BE);
        return true;
    }
    bool noBestFit = (flags & kNoBestFit) != 0;
    // Same two passes as in Utf16FromCodePage, counting bytes this time; both calls need the same
    // options or their sizes could differ.
    int32_t n = EncodeCodePage(cp, src, len, nullptr, 0, defaultChar, noBestFit);
    if (n <= 0) return false;
    out.SetLengthExact(n);
    if (EncodeCodePage(cp, src, len, out.Data(), n, defaultChar, noBestFit) != n) {
        out.Clear();
        return false;
    }
    return true;
}

// The success flag is dropped in these four wrappers, so a failed conversion looks like an empty
// source. Callers that must tell them apart use the bool functions.
String Utf16FromUtf8(const char* text, int32_t len) {
    String out;
    Utf16FromCodePage(out, text, len, kCodePageUtf8);
    return out;
}
String Utf8FromUtf16(const char16_t* text, int32_t len) {
    String out;
    CodePageFromUtf16(out, text, len, kCodePageUtf8);
    return out;
}
String Utf16FromAnsi(const char* text, int32_t len) {
    String out;
    Utf16FromCodePage(out, text, len, kCodePageAnsi);
    return out;
}
String AnsiFromUtf16(const char16_t* text, int32_t len) {
    String out;
    CodePageFromUtf16(out, text, len, kCodePageAnsi);
    return out;
}

// Tries plain ASCII, then the code page, then marked UTF-8. Code page bytes carry no mark, so the
// reader must pass the same cp to Utf16FromNarrowForm.
String NarrowForm(const char16_t* text, int32_t len, int cp) {
    len = MeasureUnits(text, len);
    // A leading "|" marks UTF-8, so such a text always takes that form.
    bool marked = len > 0 && text[0] == '|';
    if (!marked && IsAscii(text, len)) {
        String out;
        out.SetLengthExact(len);
        for (int32_t i = 0; i < len; i++)
            out.Data()[i] = char(text[i]);
        return out;
    }
    if (!marked && cp != kCodePageNone) {
        String bytes, back;
        // Each condition guards the next: memcmp reads len units only once `back` is known to hold
        // that many.
        if (CodePageFromUtf16(bytes, text, len, cp, nullptr, kNoBestFit) &&
            Utf16FromCodePage(back, bytes.CStr(), bytes.Length(), cp) && back.LengthW() == len &&
            memcmp(back.WStr(), text, size_t(len) * 2) == 0)
            return bytes;
    }
    // A text u"|x" becomes "||x"; the reader strips one bar and gets "|x" back.
    String out("|");
    out.Append(Utf8FromUtf16(text, len));
    return out;
}

String Utf16FromNarrowForm(const char* text, int32_t len, int cp) {
    // Measuring first turns kMeasure into a real count, so that len - 1 is the length after the
    // bar. A lone "|" gives an empty string.
    len = MeasureBytes(text, len);
    if (len > 0 && text[0] == '|') return Utf16FromUtf8(text + 1, len - 1);
    String out;
    Utf16FromCodePage(out, text, len, cp);
    return out;
}

ByteOrderMark DetectByteOrderMark(const void* data, int32_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Fewer than two bytes cannot hold either mark, and p[1] must not be read.
    if (!p || len < 2) return ByteOrderMark::Ansi;
    if (p[0] == 0xFF && p[1] == 0xFE) return ByteOrderMark::Utf16LE;
    if (p[0] == 0xFE && p[1] == 0xFF) return ByteOrderMark::Utf16BE;
    return ByteOrderMark::Ansi;
}

} // namespace vd
