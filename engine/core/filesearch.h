#pragma once
// File searches with the system's wildcard rules, handing each entry to a
// collector (Windows). Patterns are String objects holding UTF-16.
#include <stdint.h>

#include "core/string.h"

namespace vd {

struct FileSearchEntry {
    String name; // full path unless kSearchNamesOnly
    uint32_t attributes = 0;
    int64_t size = 0;
    uint64_t creationTime = 0, lastAccessTime = 0, lastWriteTime = 0; // FILETIME values
    bool IsFolder() const { return (attributes & 0x10) != 0; }
};

class FileSearchCollector {
  public:
    virtual ~FileSearchCollector() = default;
    // A search begins in the folder of `pattern` (not told with kSearchQuiet).
    virtual void SearchBegins(const String& pattern) {}
    virtual void Found(const FileSearchEntry& entry) = 0;
    // Checked before each entry; true ends the search.
    virtual bool StopRequested() { return stop; }
    bool stop = false;
};

// Options.
constexpr uint32_t kSearchFolders = 0x1;            // folders are entries too
constexpr uint32_t kSearchSubfolders = 0x2;         // as does a pattern ending in " /s"
constexpr uint32_t kSearchNamesOnly = 0x4;          // entry names without their folder
constexpr uint32_t kSearchQuiet = 0x10;             // the collector is not told of the start
constexpr uint32_t kSearchNoMessages = 0x4000;      // do not dispatch window messages
constexpr uint32_t kSearchFoldersOnly = 0x10000;    // folders only
constexpr uint32_t kSearchSkipShellFiles = 0x80000; // not thumbs.db and desktop.ini

// The search's result when the collector asked to stop (last error
// ERROR_REQUEST_ABORTED).
constexpr int64_t kSearchStopped = -2;

// The total size in bytes of the entries found, or kSearchStopped. Sub-folders
// that are links (junctions) are not entered, so a loop of links cannot trap it.
int64_t SearchFiles(const String& pattern, uint32_t options, FileSearchCollector& collector);

} // namespace vd
