#pragma once
// The list values of the uninstall entry, read back by the uninstaller:
// SharedFiles (the shared files this installation counted, with the marker of
// what each is) and ProductFonts (the fonts it added), and the rule that lowers
// a shared file's reference count. Portable; texts stay narrow as stored.
#include <stdint.h>

#include "core/string.h"
#include "core/typename.h"
#include "core/vector.h"

namespace vd {

// One SharedFiles item: `"path"` where the path may end, inside the quotes
// and in this order, with 0xA9 (a type library), a blank (never delete the
// file) and "^" (a self-registering COM server); a double quote inside is
// written twice. The path is in the narrow text form, so a 0xA9 that
// completes a UTF-8 character of a "|" path is the path's own.
struct SharedFileItem {
    String path;
    bool typeLibrary = false;
    bool keep = false;
    bool comServer = false;
};
// Items separated by ";"; blanks around them are ignored, and so is text
// outside quotes. An item without its closing quote runs to the end.
Vector<SharedFileItem> ParseSharedFiles(const String& value);
// One item's text between the quotes, markers and all.
SharedFileItem ParseSharedFileEntry(const String& entry);

// The counter of a shared file, read as a signed 32-bit number. When the
// value exists, the count drops by one (a count already below 1 drops to 0);
// the file is no longer used when the new count is below 1, and a new count
// of 0 deletes the value instead of writing it.
struct SharedCountDecision {
    bool noLongerUsed = false;
    bool writeCount = false;
    bool deleteValue = false;
    uint32_t newCount = 0;
};
SharedCountDecision DecideSharedCount(bool valueExists, int32_t count);

// ProductFonts: pairs of quoted items, the font's name (UTF-8) and its file
// name relative to the fonts folder. Reading stops at the first pair with an
// empty or missing item.
struct ProductFont {
    String name;
    String file;
};
Vector<ProductFont> ParseProductFonts(const String& value);

} // namespace vd

VD_TYPE_NAME(vd::SharedFileItem, "struct SharedFileItem")
VD_TYPE_NAME(vd::ProductFont, "struct ProductFont")
