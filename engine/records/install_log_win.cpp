// The log body file, Install.LOG and the write-failure report on Windows.
#include <windows.h>

#include <string.h>

#include "core/file.h"
#include "core/osinfo.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/shell.h"
#include "core/win.h"
#include "package/languages.h"
#include "records/install_log.h"

namespace vd {
namespace {

// Lines come a few per installed file; writing each straight to the file
// would cost a system call apiece, so they are gathered first.
class LogBody : public Writer {
  public:
    File file;
    bool Write(const void* src, int32_t n) override {
        if (n < 0) return false;
        if (used_ + n > kSize && !Flush()) return false;
        if (n >= kSize) return file.Write(src, n);
        // Taken on first use: a static object with a vtable is stored in the
        // executable whole, buffer included.
        if (!buffer_.HasBuffer()) buffer_.SetLengthExact(kSize);
        memcpy(buffer_.Data() + used_, src, size_t(n));
        used_ += n;
        return true;
    }
    bool Flush() {
        bool ok = file.Write(buffer_.Bytes(), used_);
        used_ = 0;
        return ok;
    }
    void Drop() { used_ = 0; }

  private:
    static constexpr int32_t kSize = 16384;
    String buffer_;
    int32_t used_ = 0;
};

// Process-wide, as the sink it feeds (g_body): the exit path discards it.
LogBody& Body() {
    static LogBody body;
    return body;
}

String NowText() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return LogDateText(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

LogHeaderValues HeaderValues(const LogHeaderValues& run) {
    LogHeaderValues v = run;
    v.date = NowText();
    String os = WindowsVersionName();
    v.osName = Utf16FromAnsi(os.CStr(), os.Length());
    return v;
}

// An old log without our byte-order mark becomes UTF-8 before we append to it.
bool UpgradeOldLog(File& log, int64_t size) {
    if (size <= 0 || size > 0x7FFFFF00) return size == 0;
    // Only the first bytes are needed to see that a log is ours already.
    char mark[3] = {};
    if (size >= 3 && log.SeekTo64(0) && log.Read(mark, 3) && memcmp(mark, "\xEF\xBB\xBF", 3) == 0)
        return true;
    String content;
    content.SetLength(int32_t(size));
    if (!log.SeekTo64(0) || !log.Read(content.Data(), int32_t(size))) return false;
    if (!ConvertOldLog(content)) return true;
    return log.SeekTo64(0) && log.Write(content.CStr(), content.Length()) && log.SetEnd();
}

bool CopyBodyInto(File& log, bool fileEmpty, const LogHeaderValues& run, const String& errors) {
    LogBody& body = Body();
    Reader* reader = nullptr;
    if (body.file.IsOpen() && body.Flush() && body.file.SeekTo64(0)) reader = &body.file;
    bool ok = WriteLogBlock(log, fileEmpty, HeaderValues(run), reader, errors,
                            Message(Msg::kInstallationComplete));
    // Lines logged after this still belong at the end of the body.
    if (body.file.IsOpen()) body.file.SeekFromEnd64(0);
    return ok;
}

} // namespace

bool OpenLogBody() {
    LogBody& body = Body();
    if (body.file.IsOpen()) return true;
    FileFlags mode = FileMode::kNewTempFile | FileMode::kCreateAlways;
    if (body.file.OpenW(u"", mode) != kFileOk) return false;
    AttachLogBody(&body);
    return true;
}

void DiscardLogBody() {
    LogBody& body = Body();
    AttachLogBody(nullptr);
    body.Drop();
    if (!body.file.IsOpen()) return;
    String name = body.file.Name();
    body.file.Close();
    DeleteFileW(W(name.WStr()));
}

String LogBodyPath() {
    return Body().file.IsOpen() ? Body().file.Name() : String();
}

void ReportWriteFailure(String& errors, const String& path) {
    // Message() must not replace the error we are reporting.
    String errorText = LastSystemErrorText();
    AppendWriteFailure(errors, Message(Msg::kCannotWriteFile), path, errorText);
}

void ReportWriteFailureNarrow(String& errors, const String& path) {
    String errorText = LastSystemErrorText();
    String wide = Utf16FromNarrowForm(path.CStr(), path.Length());
    AppendWriteFailure(errors, Message(Msg::kCannotWriteFile), wide, errorText);
}

String InstallLogPath(const String& uninstallFolder) {
    return JoinPathW(uninstallFolder, String(u"Install.LOG"));
}

bool FinishInstallLog(const String& logPath, const LogHeaderValues& run, const String& errors) {
    File log;
    if (log.OpenW(logPath.WStr(), FileMode::kOpenOrCreate) != kFileOk) return false;
    int64_t size = log.Size();
    if (size < 0 || !UpgradeOldLog(log, size) || !log.SeekFromEnd64(0)) return false;
    bool ok = CopyBodyInto(log, size == 0, run, errors);
    log.Close();
    return ok;
}

bool ViewInstallLog(const String& path, const String& folder) {
    if (OpenDocumentW(path, folder, SW_SHOWNORMAL)) return true;
    String command(u"notepad.exe \"");
    command.Append(path);
    command.AppendW(u"\"");
    return StartProgramW(command, 0, folder) != kStartFailed;
}

} // namespace vd
