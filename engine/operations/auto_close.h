#pragma once
// Which running program an AutoCloseList entry names (portable).
#include "core/string.h"
#include "package/settings.h"

namespace vd {

// The entry's window class and title (narrow, code page 1252) against a window's
// (UTF-16): each text the entry gives must match, exactly, or as a contained
// text when it begins with "*"; an entry that gives neither matches nothing.
bool AutoCloseMatches(const AutoCloseEntry& entry, const String& windowClass,
                      const String& windowTitle);

} // namespace vd
