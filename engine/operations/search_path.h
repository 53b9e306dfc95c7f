#pragma once
// The system search path: "Path" of the machine's environment, a ";" list of
// folders that new processes search for programs. An installation may add its
// folder as one more entry, and its uninstallation takes out exactly that entry.
// The list rules are portable (UTF-16); the registry and the notice to running
// programs are Windows.
#include "core/string.h"

namespace vd {

// Whether an entry of the list names `folder`: equal to it without blanks and
// quotes around it and without a trailing backslash, ignoring letter case. Only
// whole entries count ("C:\App" is not in "C:\App2;D:\C:\App\x").
bool SearchPathHas(const String& list, const String& folder);

// Appends `folder` as the last entry, unless an entry names it already (false,
// the list unchanged). A ";" that ended the list still ends it, so that taking
// the entry out again gives back the list as it was.
bool AppendToSearchPath(String& list, const String& folder);

// Takes the last entry that names `folder` out of the list with one ";" beside
// it; every other entry and separator stays exactly as it was. False, the list
// unchanged, when no entry names it.
bool DropFromSearchPath(String& list, const String& folder);

enum class SearchPathChange { Changed, Unchanged, Failed };

// Adds `folder` to (or drops it from) the machine's "Path", read and written
// whole and with its value type kept; running programs hear of a change through
// WM_SETTINGCHANGE "Environment", each given at most a second. Failed (with the
// last error) when the environment key cannot be opened for writing, "Path" is
// missing or empty, or the write fails (Windows).
SearchPathChange ChangeSearchPath(const String& folder, bool add);

} // namespace vd
