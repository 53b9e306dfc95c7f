#include <windows.h>

#include "core/environment.h"
#include "core/file.h"
#include "core/fileops.h"
#include "core/folders.h"
#include "core/osinfo.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/syserror.h"
#include "core/sysfolders.h"
#include "core/tempfile.h"
#include "operations/batch_run.h"
#include "operations/batch_text.h"
#include "operations/files_rules.h"
#include "records/install_log.h"

namespace vd {

namespace {

// The failure as a box (unless the road keeps quiet) and in the log.
void ReportFailure(BatchHost& host, const char16_t* format, const String& path) {
    const String text = String::FormattedW(format, path.WStr(), LastSystemErrorText().WStr());
    host.ShowError(text);
    LogTextW(text);
    LogText("\r\n");
}

// Where the output goes: an empty capture file, named in the command tail.
void AddCapture(String& tail, const String& folder) {
    const String capture = JoinPathW(folder, String(u"cs_batch.log"));
    const FileError e = WriteWholeFile(capture.WStr(), "", 0);
    if (e != kFileOk) {
        LogConcat("Failed to create batch output capture file.  ", FileErrorText(e), "\r\n",
                  nullptr);
        return;
    }
    tail.ConcatW(u" > ", BatchCommandPath(ShortPathName(capture), u"cs_batch.log").WStr(), nullptr);
}

// The captured output, as the commands wrote it, in the log.
void LogCapture(const String& capture) {
    String output;
    if (ReadWholeFile(capture.WStr(), output) != kFileOk) return;
    output.TrimRight(" \t\r\n");
    if (output.IsEmpty()) return;
    output.Append("\r\n");
    LogBytes(output);
    LogText("\r\n");
}

} // namespace

String FindCommandProcessor() {
    String found;
    if (ExpandEnvironmentW(String(u"%comspec%"), found)) {
        String trimmed(found);
        trimmed.TrimW();
        if (!trimmed.IsEmpty() && !found.EqualsNoCaseW(u"%comspec%")) return found;
    }
    const OsVersionRecord& os = OsInfo();
    if (os.platform == kPlatformWin9x && os.major == 4)
        return JoinPathW(WindowsFolder(), String(u"command.com"));
    return JoinPathW(SystemFolder(), String(u"cmd.exe"));
}

bool RunBatch(BatchHost& host, const String& script, bool quiet, const char* title) {
    if (!HasNonBlank(script)) return true;
    if (title) LogConcat("\r\nRunning ", title, "...\r\n", nullptr);
    const String processor = FindCommandProcessor();
    if (!FileExists(processor.WStr())) {
        LogConcatW(u"The CLI ", processor.WStr(), u" does not exist!\r\n", nullptr);
        return false;
    }
    const bool dropPauses = quiet || host.Automatic();
    MachineVariables values(host.Variables());
    const String bytes =
        EncodeBatchText(BatchFileText(values, script, dropPauses), IsWindows7OrLater());
    String folder = host.Variables().installDir;
    if (folder.IsEmpty() || !FolderExists(folder.WStr())) {
        folder = TempFolder();
        RemoveTrailingBackslashW(folder);
    }
    const String batch = JoinPathW(folder, String(u"SETUPBAT.BAT"));
    if (WriteWholeFile(batch.WStr(), bytes.Bytes(), bytes.Length()) != kFileOk) {
        ReportFailure(host, u"Unable to create batch file \"%s\".\r\n\r\n%s", batch);
        return false;
    }
    String tail = BatchCommandPath(ShortPathName(batch), u"SETUPBAT.BAT");
    if (title) AddCapture(tail, folder);
    String command;
    command.ConcatW(u"\"", processor.WStr(), u"\" /c ", tail.WStr(), nullptr);
    const uint32_t flags =
        StartFlags::kWait | StartFlags::kPumpMessages | (quiet ? StartFlags::kHidden : 0);
    const bool started = StartProgramW(command, flags, folder) != kStartFailed;
    if (!started) ReportFailure(host, u"Unable to launch batch file \"%s\".\r\n\r\n%s", batch);
    const String capture = JoinPathW(folder, String(u"cs_batch.log"));
    if (title && started) LogCapture(capture);
    if (title) DeleteFileWithOptions(capture, DeleteFlags::kRestartIfFails | DeleteFlags::kMissingOk);
    DeleteFileWithOptions(batch, DeleteFlags::kMissingOk);
    return started;
}

} // namespace vd
