#pragma once
// The shell: executing files and documents, change notifications and the folder
// browser (Windows). UTF-16 forms take String objects holding UTF-16.
#include <stdint.h>

#include "core/string.h"

namespace vd {

// ShellExecute with no owner. Access denied with no verb or "open" is tried once
// more with "runas" (elevation); other verbs are not. Success clears the last
// error; a failure leaves the Win32 error matching the shell's answer. An empty
// `file` fails with ERROR_INVALID_NAME.
bool ShellExecuteFileW(const String& file, const String& params, const String& folder,
                       const String& verb, int show);
// Narrow forms: file and folder in the narrow text form ("|" + UTF-8 where
// needed), parameters and verb in the ANSI code page.
bool ShellExecuteFile(const String& file, const String& params, const String& folder,
                      const String& verb, int show);
// `verb` on `file` with no window of the shell's own (a verb the system lacks
// fails instead of asking the user what to open the file with); false with the
// last error set.
bool InvokeVerbQuietly(const String& file, const char16_t* verb);
// The default verb, no parameters.
bool OpenDocumentW(const String& file, const String& folder, int show);
// The Win32 error for a ShellExecute answer of 32 or below.
uint32_t ShellExecuteError(uintptr_t answer);

// The file associations changed.
void NotifyAssociationsChanged();
// The (common) desktop folder changed.
void NotifyDesktopChanged(bool allUsers);

// Folder browser options: the root in the low bits, and flags.
constexpr uint32_t kBrowseRootComputer = 1;
constexpr uint32_t kBrowseRootPrograms = 2;
constexpr uint32_t kBrowseRootCommonPrograms = 3;
constexpr uint32_t kBrowseRootMask = 0xFFFF;
constexpr uint32_t kBrowsePlain = 0x20000; // file-system folders, new style, no sharing
constexpr uint32_t kBrowseEditBox = 0x40000;
constexpr uint32_t kBrowseRelative = 0x80000; // start and result relative to the root
// The chosen folder, or false when cancelled. `owner` is an HWND. With
// kBrowseRelative the root itself comes back as an empty text.
bool BrowseForFolder(void* owner, const String& title, const String& start, uint32_t options,
                     String& chosen);

} // namespace vd
