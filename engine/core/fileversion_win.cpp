/*
 * Loads a file's version resource into a String and finds the FileVersion text in it.
 * VerQueryValueW returns pointers into that block, so the block must stay alive and unchanged
 * until the text has been copied out.
 */
#include "core/fileversion.h"

#include <windows.h>

#include "core/win.h"

namespace vd {

bool ReadVersionResource(const String& pathW, String& block) {
    block.Clear();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(W(pathW.WStr()), &handle);
    if (size == 0) return false;
    // Keeps the conversion to int32_t below in range.
    if (size > 0x1000000) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    block.SetLength(int32_t(size));
    if (!GetFileVersionInfoW(W(pathW.WStr()), 0, size, block.Data())) {
        block.Clear();
        return false;
    }
    return true;
}

String FileVersionTextW(const String& pathW, bool pad) {
    String block;
    if (!ReadVersionResource(pathW, block)) return String();
    void* translation = nullptr;
    UINT length = 0;
    // A failed lookup passes on null and length 0, which makes VersionStringKeyW use its default
    // language and code page.
    if (!VerQueryValueW(block.Data(), L"\\VarFileInfo\\Translation", &translation, &length))
        translation = nullptr;
    String key = VersionStringKeyW(translation, translation ? length : 0, u"FileVersion");
    void* text = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(block.Data(), W(key.WStr()), &text, &chars) || !text) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return String();
    }
    // The count may or may not include the terminating zero; the text ends at it.
    const char16_t* s = static_cast<const char16_t*>(text);
    int32_t n = 0;
    while (n < int32_t(chars) && s[n])
        n++;
    // A file without a translation table leaves an error from the first lookup, which must not be
    // taken for a failure here.
    SetLastError(ERROR_SUCCESS);
    return NormalizeVersionTextW(String(s, n), pad);
}

String FileVersionText(const String& path, bool pad) {
    String w = FileVersionTextW(Utf16FromNarrowForm(path.CStr(), path.Length()), pad);
    return NarrowForm(w.WStr(), w.LengthW());
}

} // namespace vd
