/*
 * Builds the query path of a string in a version resource and brings version texts into one form,
 * without any system calls.
 */
#include "core/fileversion.h"

#include "core/text.h"

namespace vd {

String VersionStringKeyW(const void* translation, uint32_t len, const char16_t* name) {
    uint32_t language = 0x0409, codePage = 0x04E4;
    // A table shorter than one entry leaves the defaults in place.
    if (translation && len >= 4) {
        const uint8_t* b = static_cast<const uint8_t*>(translation);
        language = uint32_t(b[0] | (b[1] << 8));
        codePage = uint32_t(b[2] | (b[3] << 8));
    }
    String key;
    key.FormatW(u"\\StringFileInfo\\%04X%04X\\", language, codePage);
    key.AppendW(name);
    return key;
}

String NormalizeVersionTextW(const String& raw, bool pad) {
    String text(raw);
    text.ReplaceAllW(u",", u".");
    text.TrimW();
    String out;
    if (text.IsEmpty()) return out;
    // The `<=` keeps an empty last part, so "1." stays "1.".
    for (int32_t from = 0; from <= text.LengthW();) {
        int32_t dot = text.FindCharW(u'.', from);
        if (dot < 0) dot = text.LengthW();
        String part = text.SubW(from, dot - from);
        part.TrimW();
        if (from > 0) out.AppendCharW(u'.');
        // "1.10" becomes "0000000001.0000000010"; longer parts stay uncut.
        for (int32_t k = part.LengthW(); pad && k < 10; k++)
            out.AppendCharW(u'0');
        out.Append(part);
        from = dot + 1;
    }
    return out;
}

} // namespace vd
