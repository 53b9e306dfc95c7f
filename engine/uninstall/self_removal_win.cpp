#include <windows.h>

#include "core/file.h"
#include "core/folders.h"
#include "core/osinfo.h"
#include "core/own_program.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/shell.h"
#include "core/sysfolders.h"
#include "core/tempfile.h"
#include "operations/batch_run.h"
#include "operations/batch_text.h"
#include "uninstall/self_removal.h"

namespace vd {

bool WriteSelfRemovalBatch(const String& installDir, const String& uninstallSubdir) {
    return WriteSelfRemovalBatch(OwnProgramPath(), installDir, uninstallSubdir);
}

bool WriteSelfRemovalBatch(const String& exe, const String& installDir,
                           const String& uninstallSubdir) {
    const String temp = TempFolder();
    const String batch = JoinPathW(temp, String(u"delunins.bat"));
    const String text = SelfRemovalBatchText(exe, installDir, uninstallSubdir, batch);
    const String bytes = EncodeBatchText(text, IsWindows7OrLater());
    if (WriteWholeFile(batch.WStr(), bytes.Bytes(), bytes.Length()) != kFileOk) return false;
    // From the temporary folder: a batch whose working folder is the
    // installation folder could not remove it.
    const String shortBatch = ShortPathName(batch);
    String command;
    command.ConcatW(u"\"", FindCommandProcessor().WStr(), u"\" /c \"", shortBatch.WStr(), u"\"",
                    nullptr);
    if (StartProgramW(command, StartFlags::kNewConsole | StartFlags::kHidden, temp) != kStartFailed)
        return true;
    ShellExecuteFileW(shortBatch, String(), temp, String(u"open"), SW_HIDE);
    return true;
}

} // namespace vd
