/*
 * Takes back what a run made on the disk, deleting in reverse order of recording; the file being
 * written and the closer's files are closed first, since an open file would stay behind.
 */
#include "operations/install_undo.h"

#include <windows.h>

#include "core/folders.h"
#include "core/win.h"
#include "operations/deferred_close.h"

namespace vd {

void InstallUndo::FileMade(const String& path) {
    files_.Append(path);
}

bool InstallUndo::MakeFolder(const String& folder) {
    return CreateFolderWithParents(folder, &folders_);
}

void InstallUndo::Undo() {
    if (kept_) return;
    // Set before any work, so a second call does nothing.
    kept_ = true;
    if (writing_) CloseHandle(writing_);
    if (closer_) closer_->Stop();
    for (int32_t i = files_.Count() - 1; i >= 0; i--)
        DeleteFileW(W(files_[i].WStr()));
    // A folder that still holds something (a file that existed) stays.
    for (int32_t i = folders_.Count() - 1; i >= 0; i--)
        RemoveDirectoryW(W(folders_[i].WStr()));
}

} // namespace vd
