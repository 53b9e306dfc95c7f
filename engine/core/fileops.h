#pragma once
// Deleting, copying and moving files with the installer's special cases: at the
// next restart, the Recycle Bin, read-only files (Windows, except the portable
// wininit.ini text rule). Paths are String objects holding UTF-16. Failures
// leave the Win32 last error; an operation that was scheduled for the next
// restart succeeds with the last error ERROR_BUSY.
#include <stdint.h>

#include "core/string.h"

namespace vd {

namespace DeleteFlags {
constexpr uint32_t kKeepReadOnly = 0x1;    // do not clear the read-only attribute
constexpr uint32_t kAtRestart = 0x2;       // schedule for the next restart instead
constexpr uint32_t kRestartIfFails = 0x10; // now, or at the restart when that fails
constexpr uint32_t kRecycle = 0x80;        // to the Recycle Bin
constexpr uint32_t kOnlyEmpty = 0x100;     // only a file without content
constexpr uint32_t kPumpMessages = 0x400;  // tree removal keeps our windows painting
constexpr uint32_t kMissingOk = 0x800;     // a missing file counts as deleted
} // namespace DeleteFlags

// An empty name fails with ERROR_INVALID_NAME; kOnlyEmpty leaves a file with
// content and fails with ERROR_FILE_EXISTS.
bool DeleteFileWithOptions(const String& path, uint32_t flags);

namespace CopyFlags {
constexpr uint32_t kFailIfExists = 0x1;
constexpr uint32_t kCopySecurity = 0x80; // the source's access list goes to the copy
} // namespace CopyFlags

bool CopyFileWithOptions(const String& from, const String& to, uint32_t flags);

namespace MoveFlags {
constexpr uint32_t kMustExist = 0x1;          // the destination must exist
constexpr uint32_t kMustNotExist = 0x2;       // the destination must not exist
constexpr uint32_t kCreateFolder = 0x4;       // make the destination's folder
constexpr uint32_t kAtRestart = 0x8;          // at the next restart
constexpr uint32_t kReadOnlyFails = 0x40;     // a read-only destination is not replaced
constexpr uint32_t kIntoFolder = 0x80;        // the destination is a folder
constexpr uint32_t kRelativeToSource = 0x200; // a relative destination is beside the source
} // namespace MoveFlags

// An existing destination is replaced (unless kMustNotExist or kAtRestart) in
// one step, so a failed move leaves it as it was.
bool MoveFileWithOptions(const String& from, const String& to, uint32_t flags);

// Adds "target=source" (ANSI, short paths) to the "[rename]" section of
// wininit.ini in the Windows folder, which must exist; the restart list of the
// oldest Windows family ("NUL" as target deletes the source).
bool AddWininitRename(const char* target, const char* source);
// The text rule of the above: the entry goes right after the section header, or
// into a new section at the end.
void AddWininitRenameText(String& ini, const char* target, const char* source);

} // namespace vd
