#pragma once
// The product's shell links: in the desktop (or a desktop folder of the
// product), the Start-menu folder, the Startup folder and any named folder,
// the root shortcut of a portable destination and the taskbar pin; each made
// link and link folder is recorded for removal unless the request keeps it.
// The text rules are portable; the links are shortcuts_win.cpp and
// shortcuts_link_win.cpp.
#include <stdint.h>

#include "core/string.h"

namespace vd {

struct InstallState;

// One request for up to four links to one target, all texts UTF-16.
struct LinkRequest {
    bool desktop = false;
    bool startMenu = false;
    bool startup = false;
    bool keep = false;         // not recorded for removal
    bool expandTarget = false; // variables in the target (the settings list only)
    bool quiet = false;        // a failure is not reported (the uninstaller's links)
    uint8_t showMode = 0;      // 1 minimized, 2 maximized, else normal
    String target;
    String caption; // the link's name without ".lnk"; "\" makes subfolders
    String icon;    // empty: the target's own
    String arguments;
    String workingFolder;
    String folder; // one more link there when not empty
};

// CreateShellLink flags.
constexpr uint32_t kLinkAllUsers = 0x1; // the all-users Programs folder
constexpr uint32_t kLinkMinimized = 0x2;
constexpr uint32_t kLinkMaximized = 0x4;
uint32_t LinkFlags(uint8_t showMode, bool allUsers);

// Blanks off both ends, then trailing backslashes, but a bare drive ("C:")
// keeps its own.
void TidyWorkingFolder(String& folder);

// Arguments that begin with `~"`: the quoted text (two quotes inside are one)
// becomes `target` and the trimmed rest stays the arguments. False, nothing
// changed, otherwise.
bool TakeQuotedTarget(String& arguments, String& target);

// A command's program and its arguments. A leading quoted token is the
// program and the trimmed rest the arguments. Otherwise, with `splitAtBlank`,
// the text up to the first blank is the program; without, the whole command.
void SplitLinkCommand(const String& command, bool splitAtBlank, String& program, String& arguments);

// `path` ending in ".lnk" (any case), else with ".LNK" appended.
String LinkFilePath(const String& path);

// An empty caption's replacement: the first "%s" of `pattern` (message 38)
// replaced by the target's file name; any other percent text stays as it is.
String DefaultLinkCaption(const String& pattern, const String& target);

// Windows 7 to 8.1 pin through the shell's verb; 10 has no such verb.
bool PinsToTaskbar(uint32_t major, uint32_t minor);

// Where a pin of `name` lies below the user's application-data folder.
String PinnedLinkPath(const String& appData, const String& name);

// The Desktop.ini content that gives a folder `iconPath`.
String DesktopIniText(const String& iconPath);

// Windows.
// Writes one .lnk through the shell's link object; `linkPath` becomes the
// saved path. False with the last error set when the target is empty, the
// folder cannot be made or the object fails; kLinkObjectCrashed when it crashed.
constexpr uint32_t kLinkObjectCrashed = 574; // ERROR_UNHANDLED_EXCEPTION
bool CreateShellLink(String& linkPath, const String& target, const String& arguments,
                     const String& workingFolder, const String& icon, uint32_t flags);
// Desktop.ini with the icon, hidden and system, and the folder marked system.
bool SetFolderIcon(const String& folder, const String& iconPath);

// The whole stage: the uninstaller's icon, every request, the root shortcut,
// the taskbar pin; failures to state.errors or the log.
void InstallShortcuts(InstallState& state);

} // namespace vd
