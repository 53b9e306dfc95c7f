// The disk behind file-specification lists: the system's file search.
#include <windows.h>

#include "core/file.h"
#include "core/filesearch.h"
#include "core/filelists.h"
#include "core/filelists_disk.h"

namespace vd {

namespace {

// Turns search results into list entries as they arrive. It writes straight into the caller's
// vector, which must outlive it.
class Collect : public FileSearchCollector {
  public:
    explicit Collect(Vector<FileSpecEntry>& out) : out_(out) {}
    void Found(const FileSearchEntry& entry) override {
        FileSpecEntry& e = out_.Append();
        e.path = entry.name;
        // Folders count as zero bytes, whatever the search reports.
        e.size = entry.IsFolder() ? 0 : entry.size;
        e.folder = entry.IsFolder();
    }

  private:
    Vector<FileSpecEntry>& out_;
};

} // namespace

bool SystemFileSpecDisk::FolderExists(const String& path) {
    // The qualification is needed: a bare FolderExists would find this member, not the function in
    // the namespace.
    return vd::FolderExists(path.WStr());
}

String SystemFileSpecDisk::CurrentFolder() {
    return vd::CurrentFolder();
}

void SystemFileSpecDisk::Match(const String& pattern, bool subfolders, bool foldersOnly,
                               Vector<FileSpecEntry>& out) {
    Collect collect(out);
    // Folders are asked for even without foldersOnly, because Match promises both files and
    // folders.
    uint32_t options = kSearchFolders | kSearchQuiet;
    if (subfolders) options |= kSearchSubfolders;
    if (foldersOnly) options |= kSearchFoldersOnly;
    SearchFiles(pattern, options, collect);
}

bool ExpandFileSpecListOnDisk(const String& list, const String* defaultFolder, int flags,
                              Vector<String>& out, String* messages, FileSpecCounts* counts) {
    // The disk object has no state, so a local one for the length of the call is enough.
    SystemFileSpecDisk disk;
    return ExpandFileSpecList(disk, list, defaultFolder, flags, out, messages, counts);
}

} // namespace vd
