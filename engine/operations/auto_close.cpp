/*
 * Converts an entry's narrow texts to UTF-16 and compares them with a window's class and title,
 * the class first.
 */
#include "operations/auto_close.h"

namespace vd {

namespace {

bool TextMatches(const String& pattern, const String& text) {
    String wanted;
    Utf16FromCodePage(wanted, pattern.CStr(), pattern.Length(), kCodePage1252);
    // With "*pad" the search is for "pad", so "Notepad" matches; without the star the whole text
    // must be equal.
    if (wanted.GetW(0) == u'*') return text.FindW(wanted.WStr() + 1) >= 0;
    return text == wanted;
}

} // namespace

bool AutoCloseMatches(const AutoCloseEntry& entry, const String& windowClass,
                      const String& windowTitle) {
    const bool byClass = !entry.windowClass.IsEmpty();
    const bool byTitle = !entry.windowTitle.IsEmpty();
    if (!byClass && !byTitle) return false;
    if (byClass && !TextMatches(entry.windowClass, windowClass)) return false;
    return !byTitle || TextMatches(entry.windowTitle, windowTitle);
}

} // namespace vd
