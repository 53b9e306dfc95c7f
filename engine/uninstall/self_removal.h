#pragma once
// The batch that removes the uninstaller after a successful uninstallation: a
// running program cannot delete its own file, so the batch waits until the
// file can go, then removes the folders that held it while they are empty
// ("rd" without options leaves a folder with files in it), then itself.
// Portable; paths are UTF-16.
#include "core/string.h"
#include "core/vector.h"

namespace vd {

constexpr int32_t kSelfRemovalFolderLimit = 50;

// The folders the batch removes: the uninstall sub-folder of the installation
// folder and each of its parents, innermost first (at most
// kSelfRemovalFolderLimit), then the installation folder. A sub-folder that
// climbs out ("..", ".") or names a drive is left out, so only the
// installation folder is removed then.
Vector<String> SelfRemovalFolders(const String& installDir, const String& uninstallSubdir);

// The batch text (UTF-16, CR LF lines): the loop that deletes `exe` once the
// uninstaller has ended, a three-second wait, "rd" for each folder above and
// "del" of the batch itself. A "%" in a path is doubled, since the command
// processor would read it as the start of a variable.
String SelfRemovalBatchText(const String& exe, const String& installDir,
                            const String& uninstallSubdir, const String& batchPath);

// Windows: writes delunins.bat into the temporary folder and starts it hidden
// (the command processor, else the shell's "open"); false when it could not be
// written. `exe` is the file to remove: the running uninstaller unless given.
bool WriteSelfRemovalBatch(const String& installDir, const String& uninstallSubdir);
bool WriteSelfRemovalBatch(const String& exe, const String& installDir,
                           const String& uninstallSubdir);

} // namespace vd
