#pragma once
// Which running program an AutoCloseList entry names (portable), and the walk
// over the running programs' windows that both roads make (Windows).
#include "core/string.h"
#include "core/vector.h"
#include "package/settings.h"

namespace vd {

// The entry's window class and title (narrow, code page 1252) against a window's
// (UTF-16): each text the entry gives must match, exactly, or as a contained
// text when it begins with "*"; an entry that gives neither matches nothing.
bool AutoCloseMatches(const AutoCloseEntry& entry, const String& windowClass,
                      const String& windowTitle);

// Windows. What the user is asked while a program an entry names with action 2
// still runs; the road's own texts and its cancel.
class AutoCloseAsker {
  public:
    virtual ~AutoCloseAsker() = default;
    virtual void AskUntilClosed(void* window, const AutoCloseEntry& entry) = 0;
};

// Every top-level window of another process is matched against `list`: the first
// entry whose phase mask holds `pass` and that names it is carried out. Actions 0
// and 1 restore and activate the window and post it a close or a quit message, 2
// goes to `asker`, 3 ends the window's process.
void CloseListedWindows(const Vector<AutoCloseEntry>& list, uint8_t pass, AutoCloseAsker& asker);

} // namespace vd
