/*
 * Deletes, copies and moves files through Win32 calls, with flags choosing the special cases. The
 * last error is part of every result, so code that makes more calls after a failure saves the code
 * and sets it again. Deletes and moves meant for the next restart meet in ScheduleAtRestart, which
 * asks MoveFileExW on the NT family and otherwise writes an entry to wininit.ini. A move first
 * works out its real destination, then applies the flag rules, and only then picks between
 * scheduling, replacing and a plain rename.
 */
#include "core/fileops.h"

#include <windows.h>
#include <shellapi.h>

#include "core/dynfunc.h"
#include "core/file.h"
#include "core/folders.h"
#include "core/osinfo.h"
#include "core/paths.h"
#include "core/process_handle.h"
#include "core/security.h"
#include "core/sysfolders.h"
#include "core/win.h"

namespace vd {

namespace {

using MoveFileExFn = decltype(::MoveFileExW);

// The function is looked up at run time, so the result can be null. Both callers test for that and
// have another way to do the work.
MoveFileExFn* MoveFileExFunction() {
    return SystemFunction<MoveFileExFn>("kernel32.dll", "MoveFileExW");
}

DWORD Attributes(const String& path) {
    return GetFileAttributesW(W(path.WStr()));
}

bool Exists(const String& path) {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

String AnsiShortName(const String& path) {
    String s = ShortPathName(path);
    return AnsiFromUtf16(s.WStr(), s.LengthW());
}

// Systems without the restart list of the NT family read wininit.ini; an NT
// system that still carries wininit.exe does too.
bool WininitUsable() {
    if (!IsNtFamily()) return true;
    return FileExists(JoinPathW(WindowsFolder(), String(u"wininit.exe")).WStr());
}

bool Scheduled() {
    SetLastError(ERROR_BUSY);
    return true;
}

// A null `to` means delete. MoveFileExW takes that as a null new name, while the wininit.ini entry
// gets "NUL" as its target.
bool ScheduleAtRestart(const String& from, const String* to) {
    if (IsNtFamily()) {
        MoveFileExFn* moveEx = MoveFileExFunction();
        DWORD how = MOVEFILE_DELAY_UNTIL_REBOOT | (to ? MOVEFILE_REPLACE_EXISTING : 0);
        if (moveEx && moveEx(W(from.WStr()), to ? W(to->WStr()) : nullptr, how)) return Scheduled();
        // Kept before WininitUsable runs, because its own system calls can overwrite the last
        // error.
        DWORD error = moveEx ? GetLastError() : DWORD(ERROR_CALL_NOT_IMPLEMENTED);
        if (!WininitUsable()) {
            SetLastError(error);
            return false;
        }
    }
    String source = AnsiShortName(from);
    String target = to ? AnsiShortName(*to) : String("NUL");
    if (!AddWininitRename(target.CStr(), source.CStr())) return false;
    return Scheduled();
}

// SHFileOperationW returns codes of its own that partly differ from Win32 errors. For example 5
// passes through as ERROR_ACCESS_DENIED, 0x7C becomes ERROR_PATH_NOT_FOUND and 0x75 ends as
// ERROR_GEN_FAILURE.
uint32_t ShellOperationError(int r) {
    if (r == 0x78) return ERROR_ACCESS_DENIED;                // DE_ACCESSDENIEDSRC
    if (r == 0x7C || r == 0x402) return ERROR_PATH_NOT_FOUND; // invalid or unknown path
    if (r > 0 && r < 0x71) return uint32_t(r);                // an ordinary Win32 code
    return ERROR_GEN_FAILURE;
}

bool Recycle(const String& path) {
    // Only a full path goes to the Recycle Bin; a relative one would be deleted for good.
    String full;
    full.SetLengthW(MAX_PATH * 4);
    DWORD n = GetFullPathNameW(W(path.WStr()), MAX_PATH * 4, W(full.DataW()), nullptr);
    // On success the call returns the length without the closing zero; when the buffer is too
    // small it returns the size needed. A value at or above the buffer size therefore means there
    // is no usable path.
    if (n == 0 || n >= MAX_PATH * 4) return false;
    full.SetLengthW(int32_t(n));
    // For a missing file this leaves the error of the attribute query, which the caller's
    // IsMissing test depends on.
    if (!Exists(full)) return false;
    full.AppendCharW(0); // the list ends with two zeros
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = W(full.WStr());
    // FOF_ALLOWUNDO is what sends the file to the bin instead of deleting it; the other flags keep
    // the shell from showing any window.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    int r = SHFileOperationW(&op);
    // The shell can return 0 although the operation was aborted, so both values must agree before
    // this counts as done.
    if (r == 0 && !op.fAnyOperationsAborted) return true;
    SetLastError(r == 0 ? ERROR_CANCELLED : ShellOperationError(r));
    return false;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

bool DeleteFileWithOptions(const String& path, uint32_t flags) {
    if (path.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Tested before the read-only attribute is cleared, so a file refused here stays untouched.
    // Both halves of the size count: a file of exactly 4 GB has a low half of 0 and a high half of
    // 1. When the query fails, the delete call further down reports the reason.
    if (flags & DeleteFlags::kOnlyEmpty) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(W(path.WStr()), GetFileExInfoStandard, &data) &&
            (data.nFileSizeLow | data.nFileSizeHigh) != 0) {
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
    }
    // DeleteFileW refuses a read-only file, so the attribute has to go first.
    if (!(flags & DeleteFlags::kKeepReadOnly)) {
        DWORD a = Attributes(path);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(W(path.WStr()), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
    }
    if (flags & DeleteFlags::kAtRestart) return ScheduleAtRestart(path, nullptr);
    bool done = (flags & DeleteFlags::kRecycle) ? Recycle(path) : DeleteFileW(W(path.WStr())) != 0;
    if (done) return true;
    DWORD error = GetLastError();
    // Decided before the restart fallback, so a missing file is never scheduled by
    // kRestartIfFails. Without kMissingOk the result is false, with the missing-file error still
    // set.
    if (IsMissing(error)) return (flags & DeleteFlags::kMissingOk) != 0;
    if (flags & DeleteFlags::kRestartIfFails) return ScheduleAtRestart(path, nullptr);
    return false;
}

bool CopyFileWithOptions(const String& from, const String& to, uint32_t flags) {
    BOOL failIfExists = (flags & CopyFlags::kFailIfExists) ? TRUE : FALSE;
    if (!CopyFileW(W(from.WStr()), W(to.WStr()), failIfExists)) return false;
    if (flags & CopyFlags::kCopySecurity) {
        // CopySecurity hands back its error as a value, so it is stored as the last error here.
        // The copy itself is already on disk at this point.
        uint32_t error = CopySecurity(from, to, DACL_SECURITY_INFORMATION);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return false;
        }
    }
    return true;
}

namespace {

// Compares the names without regard to case, then the volume serial number and file index, which
// also match when one file is reached by a short and a long name or by two hard links. If either
// path cannot be opened, as with a destination that does not exist yet, the answer is false.
bool SameFile(const String& a, const String& b) {
    if (a.EqualsNoCaseW(b.WStr())) return true;
    BY_HANDLE_FILE_INFORMATION ia, ib;
    for (int i = 0; i < 2; i++) {
        const String& p = i == 0 ? a : b;
        // Access 0 is enough to query the file's identity, and FILE_FLAG_BACKUP_SEMANTICS is
        // required for opening a folder.
        KernelHandle h(CreateFileW(W(p.WStr()), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h || !GetFileInformationByHandle(h.Get(), i == 0 ? &ia : &ib)) return false;
    }
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// Replaces an existing destination in one step, so that a failed move keeps it.
bool MoveReplacing(const String& from, const String& to) {
    MoveFileExFn* moveEx = MoveFileExFunction();
    if (!moveEx) {
        // The oldest systems: delete, then move.
        if (!DeleteFileWithOptions(to, DeleteFlags::kMissingOk)) return false;
        return MoveFileW(W(from.WStr()), W(to.WStr())) != 0;
    }
    DWORD a = Attributes(to);
    bool readOnly = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
    // A read-only destination cannot be replaced, so the attribute is cleared for the call and put
    // back when the move fails.
    if (readOnly) SetFileAttributesW(W(to.WStr()), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (moveEx(W(from.WStr()), W(to.WStr()), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return true;
    // Restoring the attributes may change the last error, so the move's own error is saved around
    // it.
    DWORD error = GetLastError();
    if (readOnly) SetFileAttributesW(W(to.WStr()), a);
    SetLastError(error);
    return false;
}

String NameOf(const String& path) {
    String p(path);
    RemoveTrailingBackslashW(p);
    int32_t slash = p.FindLastCharW(u'\\');
    return slash < 0 ? p : p.SubW(slash + 1);
}

// The order matters: a relative destination is made absolute first, then the source's name is
// added. With both flags, "C:\a\x.txt" moved to "sub" ends up as "C:\a\sub\x.txt".
String Destination(const String& from, const String& to, uint32_t flags) {
    String dest(to);
    if ((flags & MoveFlags::kRelativeToSource) && !IsAbsolutePathW(dest)) {
        String absolute;
        MakeAbsolutePathW(absolute, dest, ParentPathW(from), kAnyBase);
        dest.Swap(absolute);
    }
    if (flags & MoveFlags::kIntoFolder) dest = JoinPathW(dest, NameOf(from));
    return dest;
}

} // namespace

bool MoveFileWithOptions(const String& from, const String& to, uint32_t flags) {
    // The trimmed copy serves only this test; the destination is used as it was given.
    String blank(to);
    blank.TrimW();
    if (from.IsEmpty() || blank.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (!Exists(from)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    String dest = Destination(from, to, flags);
    if (dest == from) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    DWORD destAttributes = Attributes(dest);
    bool destExists = destAttributes != INVALID_FILE_ATTRIBUTES;
    if ((flags & MoveFlags::kReadOnlyFails) && destExists &&
        (destAttributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    bool replace = false;
    // When both names lead to one file, as in a rename that changes only letter case, the
    // existence rules do not apply. `replace` also stays false, which keeps MoveReplacing from
    // treating the source as a destination to clear away.
    if (!SameFile(from, dest)) {
        if ((flags & MoveFlags::kMustExist) && !destExists) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        if ((flags & MoveFlags::kMustNotExist) && destExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
        // With kMustNotExist the plain MoveFileW is used, which fails if a file has appeared there
        // since the check. With kAtRestart the replacing is left to the scheduled operation.
        replace = destExists && !(flags & (MoveFlags::kMustNotExist | MoveFlags::kAtRestart));
    }
    // Comes after the checks, so a move refused by them creates no folder.
    if (flags & MoveFlags::kCreateFolder) {
        String parent = ParentPathW(dest);
        if (!parent.IsEmpty() && !CreateFolderWithParents(parent)) return false;
    }
    if (flags & MoveFlags::kAtRestart) return ScheduleAtRestart(from, &dest);
    if (replace) return MoveReplacing(from, dest);
    return MoveFileW(W(from.WStr()), W(dest.WStr())) != 0;
}

bool AddWininitRename(const char* target, const char* source) {
    String path = JoinPathW(WindowsFolder(), String(u"wininit.ini"));
    File file;
    if (file.OpenW(path.WStr(), FileMode::kOpenExisting) != 0) return false;
    int64_t size = file.Size();
    // The file of a few lines; anything huge is not the one we know.
    if (size < 0 || size > 0x1000000) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    String text;
    text.SetLength(int32_t(size));
    if (size > 0 && !file.Read(text.Data(), int32_t(size))) return false;
    AddWininitRenameText(text, target, source);
    // The whole text is written again from the start, since the new entry can land in the middle.
    return file.SeekTo(0) && file.Write(text.CStr(), text.Length()) && file.SetEnd();
}

} // namespace vd
