#pragma once
// File-specification lists: the text a package uses to name files to delete.
// Lines hold specifications separated by ";"; a line ending in " /s" also
// searches sub-folders; "*" and "?" are allowed; a relative specification is
// taken from the default folder; one ending in a backslash names a folder.
// Problems are reported as complete messages (CR LF ended) for the user.
// The matching itself is the disk's business (FileSpecDisk), so the rules can be
// exercised without one.
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"

namespace vd {

struct FileSpecEntry {
    String path; // UTF-16, full path; folders keep no trailing backslash here
    int64_t size = 0;
    bool folder = false;
};

class FileSpecDisk {
  public:
    virtual ~FileSpecDisk() = default;
    virtual bool FolderExists(const String& path) = 0;
    virtual String CurrentFolder() = 0;
    // Appends what matches `pattern` (absolute, UTF-16, wildcards allowed, no
    // trailing backslash): folders only with `foldersOnly`, otherwise files and
    // folders; also in every sub-folder with `subfolders`.
    virtual void Match(const String& pattern, bool subfolders, bool foldersOnly,
                       Vector<FileSpecEntry>& out) = 0;
};

// Flags.
constexpr int kSpecSortAscending = 0x1;
constexpr int kSpecSortDescending = 0x2;
constexpr int kSpecFilesOnly = 0x4;
constexpr int kSpecFoldersOnly = 0x8;
constexpr int kSpecNoLineNumbers = 0x100;   // messages leave out "on line %d "
constexpr int kSpecAllowDuplicates = 0x200; // a name found twice is kept twice, silently
constexpr int kSpecBlankIsEmpty = 0x400;    // a blank text is an empty list, no message
constexpr int kSpecComments = 0x40000;      // a line starting with ";" is a comment

struct FileSpecCounts {
    int32_t files = 0;
    int64_t bytes = 0;
};

// Expands `list` (UTF-16). `defaultFolder` null: the current folder. Names go to
// `out` (UTF-16 full paths; folders end with a backslash), messages (UTF-16) are
// appended to `messages` when given, the counters (files only) to `counts`.
// True when no message was produced.
bool ExpandFileSpecList(FileSpecDisk& disk, const String& list, const String* defaultFolder,
                        int flags, Vector<String>& out, String* messages = nullptr,
                        FileSpecCounts* counts = nullptr);

} // namespace vd
