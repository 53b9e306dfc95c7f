/*
 * Connects file-specification lists to the real disk: ExpandFileSpecListOnDisk runs the expansion
 * with a SystemFileSpecDisk, which looks up folders and passes patterns to the system's file
 * search.
 */
#pragma once
// File-specification lists on the real disk (Windows).
#include "core/filelists.h"

namespace vd {

class SystemFileSpecDisk : public FileSpecDisk {
  public:
    bool FolderExists(const String& path) override;
    String CurrentFolder() override;
    void Match(const String& pattern, bool subfolders, bool foldersOnly,
               Vector<FileSpecEntry>& out) override;
};

// ExpandFileSpecList over SystemFileSpecDisk.
bool ExpandFileSpecListOnDisk(const String& list, const String* defaultFolder, int flags,
                              Vector<String>& out, String* messages = nullptr,
                              FileSpecCounts* counts = nullptr);

} // namespace vd
