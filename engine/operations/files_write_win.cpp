// Writing one installed file: three attempts, verification, stamp and attributes.
#include <windows.h>

#include "core/file.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/syserror.h"
#include "core/win.h"
#include "core/alloc.h"
#include "operations/deferred_close.h"
#include "operations/files.h"
#include "operations/files_rules.h"
#include "operations/install_undo.h"
#include "operations/inuse.h"
#include "package/checksum.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "records/install_log.h"

namespace vd {

namespace {

constexpr int kAttempts = 3;
constexpr DWORD kRetryPauseMs = 50;
// Read-only, hidden, system, archive, temporary, offline.
constexpr uint32_t kSettableAttributes = 0x1127;
constexpr uint32_t kBlockingAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void StampHandle(void* handle, uint64_t fileTime) {
    FILETIME t;
    t.dwLowDateTime = DWORD(fileTime);
    t.dwHighDateTime = DWORD(fileTime >> 32);
    SetFileTime(static_cast<HANDLE>(handle), &t, nullptr, &t);
}

// One attempt's open and write; false with the system's error. With a stamp,
// the times are set through the same handle once all data is written: no
// later write follows, and a second open per file would cost as much again.
// closer: a written file is closed on its helper thread; null: at once.
// undo: told of the file when the open made it, and of any streamed file: its
// data is checked only once it is written.
bool WriteOnce(const String& path, FileData& data, const uint64_t* stamp, DeferredCloser* closer,
               DWORD* error, InstallUndo* undo) {
    File f;
    const FileFlags mode = FileMode::kCreateAlways | FileMode::kNoRead | FileMode::kNoShareRetry;
    bool ok = f.OpenW(path.WStr(), mode, FILE_ATTRIBUTE_NORMAL) == kFileOk;
    // Creating over an existing file succeeds with this error set.
    if (ok && undo && (GetLastError() != ERROR_ALREADY_EXISTS || !data.bytes)) undo->FileMade(path);
    if (ok && undo && !data.bytes) undo->SetWriting(f.Handle());
    if (ok) ok = WriteFileData(f, data);
    if (undo) undo->SetWriting(nullptr);
    if (!ok) *error = GetLastError();
    if (ok && stamp) StampHandle(f.Handle(), *stamp);
    if (ok && closer)
        closer->CloseLater(f.Detach(), PathHash(path));
    else
        f.Close();
    if (!ok) SetLastError(*error);
    return ok;
}

// After a first failure: a missing folder is made, and (when the package asks)
// attributes that make the system refuse to replace a file are cleared.
void PrepareRetry(const InstallSettings& settings, const String& path, DWORD error,
                  InstallUndo* undo) {
    if (error == ERROR_PATH_NOT_FOUND)
        CreateFolderWithParents(ParentPathW(path), undo ? undo->Folders() : nullptr);
    if (!settings.Has(pf::kClearAttributesOnRetry)) return;
    const uint32_t attributes = FileAttributes(path.WStr());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kBlockingAttributes))
        SetFileAttributesW(W(path.WStr()), attributes & ~kBlockingAttributes);
}

void SetAttributes(const String& path, uint32_t wanted) {
    const uint32_t now = FileAttributes(path.WStr());
    if (now == INVALID_FILE_ATTRIBUTES) return;
    const uint32_t next = (now & ~kSettableAttributes) | (wanted & kSettableAttributes);
    if (next == now) return;
    // FILE_ATTRIBUTE_NORMAL is the system's word for "none of them".
    SetFileAttributesW(W(path.WStr()), next ? next : FILE_ATTRIBUTE_NORMAL);
}

// The file holds `size` bytes whose package checksum is `sum`.
bool FileHoldsSum(const String& path, int32_t size, uint32_t sum) {
    File f;
    if (f.OpenW(path.WStr(), FileMode::kOpenExisting | FileMode::kNoWrite) != kFileOk ||
        f.Size() != size)
        return false;
    uint8_t chunk[4096];
    ChecksumStream read;
    for (int32_t done = 0; done < size;) {
        const int32_t n = size - done < int32_t(sizeof chunk) ? size - done : int32_t(sizeof chunk);
        if (!f.Read(chunk, n)) return false;
        read.Add(chunk, size_t(n));
        done += n;
    }
    return read.Finish() == sum;
}

} // namespace

bool WriteFileData(File& f, FileData& d) {
    if (d.bytes) return d.size <= 0 || f.Write(d.bytes, d.size);
    if (d.spent) {
        SetLastError(ERROR_HANDLE_EOF); // read once, and it is gone
        return false;
    }
    d.spent = true;
    constexpr int32_t kChunk = 1 << 20;
    uint8_t* chunk = static_cast<uint8_t*>(MustAlloc(nullptr, kChunk));
    ChecksumStream sum;
    bool ok = true;
    for (int32_t done = 0; ok && done < d.size; done += kChunk) {
        const int32_t n = d.size - done < kChunk ? d.size - done : kChunk;
        ReadRecordData(chunk, n);
        sum.Add(chunk, size_t(n));
        ok = f.Write(chunk, n);
    }
    FreeMemory(chunk);
    d.sum = sum.Finish();
    return ok;
}

bool SetFileStamp(const String& path, const DateTime& stamp) {
    uint64_t fileTime = 0;
    if (!FileTimeFromStamp(stamp, &fileTime)) return false;
    File f;
    const FileFlags mode = FileMode::kOpenExisting | FileMode::kNoRead | FileMode::kShareRead |
                           FileMode::kShareWrite | FileMode::kNoShareRetry;
    if (f.OpenW(path.WStr(), mode) != kFileOk) return false;
    // One call for both times, and no flush: the data was written through
    // another handle, now closed, so nothing can move the stamp afterwards.
    FILETIME t;
    t.dwLowDateTime = DWORD(fileTime);
    t.dwHighDateTime = DWORD(fileTime >> 32);
    return SetFileTime(static_cast<HANDLE>(f.Handle()), &t, nullptr, &t) != 0;
}

bool WriteInstalledFile(InstallSettings& settings, const String& path, FileData& data,
                        const DateTime& stamp, String& errors, uint32_t attributes, bool existed,
                        bool* registeredForReplacement, DeferredCloser* closer, InstallUndo* undo) {
    *registeredForReplacement = false;
    if (data.size < 0) CorruptPackage(5);
    const bool verify = settings.Has(pf::kVerifyWrittenFiles);
    uint64_t fileTime = 0;
    const bool stamped = stamp.HasDate() && stamp.HasTime() && FileTimeFromStamp(stamp, &fileTime);
    // A file that fails its read-back keeps the system's times, so the stamp
    // then waits for the verification.
    const uint64_t* stampWhileOpen = stamped && !verify ? &fileTime : nullptr;
    // Only a file that nothing here opens again is closed later.
    DeferredCloser* const closeLater = !verify && attributes == kKeepAttributes ? closer : nullptr;
    for (int attempt = 1;; attempt++) {
        DWORD error = 0;
        if (!WriteOnce(path, data, stampWhileOpen, closeLater, &error, undo)) {
            if (attempt == 1) PrepareRetry(settings, path, error, undo);
            if (attempt == kAttempts) {
                const bool allowed = existed || settings.Has(pf::kReplaceAnyInUse);
                *registeredForReplacement =
                    ReplaceAtRestart(settings, path, data, stamp, error, allowed, errors) ==
                    ReplaceOutcome::Registered;
                return false; // the file is not written now, whatever the restart brings
            }
            Sleep(kRetryPauseMs);
            continue;
        }
        const bool same = !verify || (data.bytes ? FileEquals(path.WStr(), data.bytes, data.size)
                                                 : FileHoldsSum(path, data.size, data.sum));
        if (!same) {
            // A file that reads back different says nothing of its own; name the fault.
            if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
            // Streamed data was read once: there is nothing to write again.
            if (attempt < kAttempts && data.bytes) continue;
            AppendWriteFailure(errors, Message(Msg::kCannotWriteFile), path, LastSystemErrorText());
            return false;
        }
        break;
    }
    if (stamped && verify) SetFileStamp(path, stamp);
    if (attributes != kKeepAttributes) SetAttributes(path, attributes);
    return true;
}

} // namespace vd
