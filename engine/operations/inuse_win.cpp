#include "operations/inuse.h"

#include <windows.h>

#include "core/drives.h"
#include "core/file.h"
#include "core/fileops.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/security.h"
#include "core/syserror.h"
#include "core/win.h"
#include "operations/files.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "records/install_log.h"

namespace vd {

namespace {

constexpr uint32_t kPreparedAttributeMask =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Reports go to InstallErrors in the ANSI code page, "?" for what it lacks.
ReplaceOutcome Fail(String& errors, const String& report) {
    String ansi;
    CodePageFromUtf16(ansi, report.WStr(), report.LengthW(), kCodePageAnsi, "?", kNoBestFit);
    errors.Append(ansi);
    return ReplaceOutcome::Failed;
}

// The new content in a temporary file, in the target's folder when possible.
String WriteTemporaryCopy(const String& target, FileData& data) {
    const String folder = ParentPathW(target);
    String temp = NewTempFileName(folder.IsEmpty() ? nullptr : folder.WStr());
    if (temp.IsEmpty()) return temp;
    File f;
    // Streamed data can be read only once: if an earlier attempt has used it up, WriteFileData
    // fails with ERROR_HANDLE_EOF and no copy results.
    bool written =
        f.OpenW(temp.WStr(), FileMode::kCreateAlways, FILE_ATTRIBUTE_NORMAL) == kFileOk &&
        WriteFileData(f, data);
    f.Close();
    if (!written) {
        // The caller puts the last error into its report, so it is kept across the deletion, which
        // may change it. An empty name tells the caller of the failure.
        const DWORD error = GetLastError();
        DeleteFileW(W(temp.WStr()));
        SetLastError(error);
        temp.Clear();
    }
    return temp;
}

// Until the restart anyone who may change the temporary file may change what
// lands on the target; so it gets the security of the target's folder, as a
// file written there would, and never more.
void PrepareTemporaryCopy(const String& temp, const String& target, const DateTime& stamp) {
    // Cleared before the stamp is set: SetFileStamp opens the file for writing, which a read-only
    // attribute would refuse.
    const uint32_t attributes = FileAttributes(temp.WStr());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kPreparedAttributeMask))
        SetFileAttributesW(W(temp.WStr()), attributes & ~kPreparedAttributeMask);
    const String folder = ParentPathW(target);
    if (const uint32_t error = CopySecurity(folder, temp, DACL_SECURITY_INFORMATION)) {
        String line;
        line.FormatW(u"Failed to give \"%s\" the rights of \"%s\": %s\r\n", temp.WStr(),
                     folder.WStr(), SystemErrorText(error).WStr());
        LogTextW(line);
    }
    SetFileStamp(temp, stamp);
}

} // namespace

bool MoveAtRestart(const String& source, const String& target) {
    return MoveFileWithOptions(source, target, MoveFlags::kAtRestart);
}

ReplaceOutcome ReplaceAtRestart(InstallSettings& settings, const String& path, FileData& data,
                                const DateTime& stamp, uint32_t lastError, bool replaceAllowed,
                                String& errors) {
    String report(u"\r\n");
    report.Append(Message(Msg::kCannotWriteFile));
    report.AppendCharW(u' ');
    report.Append(path);
    report.AppendW(u"\r\n");
    if (lastError == ERROR_INVALID_NAME) replaceAllowed = false;
    const char16_t letter = DriveLetterOf(path);
    if (letter && !DriveExists(path)) {
        report.AppendFormatW(u"Drive %c: is not present.\r\n", letter);
        return Fail(errors, report);
    }
    const String reason = SystemErrorText(lastError);
    if (!reason.IsEmpty()) {
        report.Append(reason);
        report.AppendW(u"\r\n\r\n");
    }
    if (!replaceAllowed) return Fail(errors, report);

    const String temp = WriteTemporaryCopy(path, data);
    if (temp.IsEmpty()) {
        report.AppendFormatW(u"Failed to register '%s' for replacement because no temporary file "
                             u"could be created.\r\n%s\r\n\r\n",
                             path.WStr(), LastSystemErrorText().WStr());
        return Fail(errors, report);
    }
    PrepareTemporaryCopy(temp, path, stamp);
    const String shortTemp = ShortPathName(temp);
    if (MoveAtRestart(shortTemp, path)) {
        settings.Set(pf::kRestartNeeded, true);
        report.AppendFormatW(u"\"%s\" was successfully registered for replacement.\r\nTemporary "
                             u"file is \"%s\"\r\nReboot will be required.\r\n\r\n",
                             path.WStr(), shortTemp.WStr());
        LogTextW(report);
        return ReplaceOutcome::Registered;
    }
    report.AppendFormatW(
        u"Failed to register '%s' for replacement with temporary file '%s'\r\n%s\r\n\r\n",
        path.WStr(), shortTemp.WStr(), LastSystemErrorText().WStr());
    DeleteFileWithOptions(temp, 0);
    return Fail(errors, report);
}

} // namespace vd
