#pragma once
// What this run has made on the disk: the files that were not there before it
// and the folders it created. A damaged package found before the files are all
// in place takes them away again, so a refused installation leaves nothing
// behind; files that existed keep what the overwrite rules did to them.
#include "core/string.h"
#include "core/vector.h"

namespace vd {

class DeferredCloser;

class InstallUndo {
  public:
    // UTF-16 full paths.
    void FileMade(const String& path);
    // CreateFolderWithParents, remembering the levels it made.
    bool MakeFolder(const String& folder);
    // Where CreateFolderWithParents appends the levels it made.
    Vector<String>* Folders() { return &folders_; }
    // The file loop's closer, whose files must be closed before they go; null
    // once the loop is over.
    void SetCloser(DeferredCloser* closer) { closer_ = closer; }
    // The handle of the streamed file being written (null when none): damage
    // found in its data ends the process with it open, and an open file cannot go.
    void SetWriting(void* handle) { writing_ = handle; }
    // The files, newest first, then the folders that are empty, innermost first.
    void Undo();
    // The files are all in place: nothing is taken back any more.
    void Keep() { kept_ = true; }

  private:
    Vector<String> files_;
    Vector<String> folders_;
    DeferredCloser* closer_ = nullptr;
    void* writing_ = nullptr;
    bool kept_ = false;
};

} // namespace vd
