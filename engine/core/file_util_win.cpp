// Existence tests and whole-file operations on top of the file object.
#include <windows.h>

#include <string.h>

#include "core/alloc.h"
#include "core/file.h"
#include "core/win.h"

namespace vd {

namespace {

// Open existing, no access, share everything, close at once: touches nothing.
constexpr FileFlags kProbeMode = FileMode::kOpenExisting | FileMode::kNoRead | FileMode::kNoWrite |
                                 FileMode::kShareRead | FileMode::kShareWrite |
                                 FileMode::kCloseAtOnce;
// Open existing, read only, share reading (273).
constexpr FileFlags kReadWholeMode =
    FileMode::kOpenExisting | FileMode::kNoWrite | FileMode::kShareRead;
constexpr int32_t kComparePiece = 4096;
constexpr int32_t kReadPiece = 1048576;

bool IsBlank(const char16_t* s) {
    if (!s) return true;
    for (; *s; ++s)
        if (*s != u' ' && *s != u'\t' && *s != u'\r' && *s != u'\n') return false;
    return true;
}

bool CountsAsExisting(FileError code) {
    return code == kFileOk || code == kFileLocked || code == kFileAccessDenied;
}

// Large reads in pieces: some network redirectors fail single huge reads.
bool ReadAll(File& f, char* dst, int32_t n) {
    for (int32_t done = 0; done < n;) {
        int32_t piece = n - done < kReadPiece ? n - done : kReadPiece;
        if (!f.Read(dst + done, piece)) return false;
        done += piece;
    }
    return true;
}

} // namespace

bool FileExists(const char16_t* path) {
    File f;
    return CountsAsExisting(f.OpenW(path, kProbeMode, FILE_ATTRIBUTE_NORMAL));
}

bool FileExists(const char* path) {
    File f;
    return CountsAsExisting(f.Open(path, kProbeMode, FILE_ATTRIBUTE_NORMAL));
}

String CurrentFolder() {
    wchar_t first[99];
    DWORD n = GetCurrentDirectoryW(99, first);
    if (n < 99) return String(U(first), int32_t(n));
    String folder;
    folder.SetLengthW(int32_t(n));
    DWORD got = GetCurrentDirectoryW(n, W(folder.DataW()));
    folder.SetLengthW(got < n ? int32_t(got) : 0);
    return folder;
}

// What the attributes alone can answer of the folder test, without changing
// the current folder: each change opens the folder, a round trip to the
// system that installing many folders pays several times over. Links,
// overlong paths and other failures take the exact test.
enum class FolderAnswer { kExists, kMissing, kAsk };
// The last error is what the change of folder would have left.
FolderAnswer FolderFromAttributes(const char16_t* path) {
    size_t length = 0;
    while (path[length])
        length++;
    if (length >= MAX_PATH - 2) return FolderAnswer::kAsk;
    const DWORD attributes = GetFileAttributesW(W(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FolderAnswer::kMissing
                   : FolderAnswer::kAsk;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderAnswer::kAsk;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderAnswer::kExists;
    SetLastError(ERROR_DIRECTORY);
    return FolderAnswer::kMissing;
}

bool FolderExists(const char16_t* path) {
    if (IsBlank(path)) return false;
    const FolderAnswer answer = FolderFromAttributes(path);
    if (answer != FolderAnswer::kAsk) return answer == FolderAnswer::kExists;
    String previous = CurrentFolder();
    if (SetCurrentDirectoryW(W(path))) {
        SetCurrentDirectoryW(W(previous.WStr()));
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

uint32_t FileAttributes(const char16_t* path) {
    return GetFileAttributesW(W(path ? path : u""));
}

bool IsReadOnly(const char16_t* path) {
    DWORD attributes = FileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

FileError WriteWholeFile(const char16_t* path, const void* bytes, int32_t len) {
    if (IsBlank(path)) return kFileBadName;
    if (len == String::kMeasure) len = bytes ? int32_t(strlen(static_cast<const char*>(bytes))) : 0;
    File f;
    FileError code = f.OpenW(path, FileMode::kCreateAlways, FILE_ATTRIBUTE_NORMAL);
    if (code != kFileOk) return code;
    return f.Write(bytes, len) ? kFileOk : kFileWriteFailed;
}

FileError WriteWholeFile(const char* path, const void* bytes, int32_t len) {
    return WriteWholeFile(Utf16FromNarrowForm(path ? path : "").WStr(), bytes, len);
}

FileError ReadWholeFile(const char16_t* path, String& out) {
    out.Clear();
    File f;
    FileError code = f.OpenW(path, kReadWholeMode, FILE_FLAG_SEQUENTIAL_SCAN);
    if (code != kFileOk) return code;
    int64_t size = f.Size();
    if (size < 0) return kFileReadToMemoryFailed;
    // A String holds at most 2 GiB less its two terminating bytes.
    if (size > 0x7FFFFFFD) return kFileTooLarge;
    if (size == 0) return kFileOk;
    // Ask the may-fail allocator first: a file too big for memory is an error code here,
    // not the out-of-memory end of the process.
    void* probe = MayAlloc(nullptr, size_t(size) + 2);
    if (!probe) return kFileTooLarge;
    FreeMemory(probe);
    out.SetLengthExact(int32_t(size));
    if (!ReadAll(f, out.Data(), int32_t(size))) {
        out.Clear();
        return kFileReadToMemoryFailed;
    }
    return kFileOk;
}

FileError ReadWholeFile(const char* path, String& out) {
    return ReadWholeFile(Utf16FromNarrowForm(path ? path : "").WStr(), out);
}

bool FileEquals(const char16_t* path, const void* bytes, int32_t len) {
    File f;
    if (f.OpenW(path, kReadWholeMode, FILE_FLAG_SEQUENTIAL_SCAN) != kFileOk) return false;
    if (len < 0 || f.Size() != len) return false;
    const char* expected = static_cast<const char*>(bytes);
    char piece[kComparePiece];
    for (int32_t done = 0; done < len;) {
        int32_t n = len - done < kComparePiece ? len - done : kComparePiece;
        if (!f.Read(piece, n) || memcmp(piece, expected + done, size_t(n)) != 0) return false;
        done += n;
    }
    return true;
}

} // namespace vd
