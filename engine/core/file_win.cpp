/*
 * Implements an open file whose data comes either from a system handle or from a copy of the whole
 * content in memory. An open runs from OpenBits or OpenBitsW through OpenNamed, which settles the
 * name, and OpenResolved, which gets the handle, to AfterOpen, which loads, seeks or closes as the
 * mode asks. From then on inMemory_ decides which of the two sources reads, writes and seeks use.
 * Opens report a FileError and leave the system's last error for the caller; later operations
 * return a failure value and put their text in lastError_.
 */
#include "core/file.h"

#include <windows.h>

#include <string.h>

#include "core/alloc.h"
#include "core/syserror.h"
#include "core/tempfile.h"
#include "core/win.h"

namespace vd {

namespace {

constexpr int32_t kWritePiece = 1048576; // larger single writes fail on some network shares
constexpr int kMaxShareRetries = 5;

void RealWait(unsigned ms) {
    Sleep(ms);
}
// Called between open attempts; a test can replace it so that retries take no time.
FileRetryWait g_retryWait = &RealWait;
// When set, it is told the size of a piece just before that piece goes to the system.
FileWriteWatch g_writeWatch = nullptr;

HANDLE H(void* h) {
    return static_cast<HANDLE>(h);
}

// A path such as "Q:\x" whose drive letter names no drive.
bool DriveIsMissing(const String& path) {
    char16_t c = path.GetW(0);
    if (path.GetW(1) != u':') return false;
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    if (c < u'A' || c > u'Z') return false;
    // Callers still need the error of the failed open, so the drive query must not disturb it.
    DWORD saved = GetLastError();
    DWORD drives = GetLogicalDrives();
    SetLastError(saved);
    // Bit 0 stands for A, so "q:\x" becomes Q and tests bit 16.
    return (drives & (1u << (c - u'A'))) == 0;
}

FileError MapOpenError(DWORD error, const String& path, bool wantWrite) {
    switch (error) {
    // Some systems report a missing drive as a missing file, others as a missing path.
    case ERROR_FILE_NOT_FOUND:
        return DriveIsMissing(path) ? kFileNoDrive : kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
        return DriveIsMissing(path) ? kFileNoDrive : kFileNoFolder;
    case ERROR_INVALID_DRIVE:
        return kFileNoDrive;
    case ERROR_TOO_MANY_OPEN_FILES:
        return kFileTooManyOpen;
    case ERROR_ACCESS_DENIED: {
        // The system reports a read-only file as plain access denied. Only an open that wanted to
        // write can have failed for that reason, so only then are the attributes looked up.
        if (!wantWrite) return kFileAccessDenied;
        DWORD attributes = GetFileAttributesW(W(path.WStr()));
        // The attribute query may have replaced the last error; the caller must see the one from
        // the open.
        SetLastError(error);
        bool readOnly =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        return readOnly ? kFileReadOnly : kFileAccessDenied;
    }
    case ERROR_NOT_READY:
        return kFileDeviceNotReady;
    case ERROR_SHARING_VIOLATION:
        return kFileLocked;
    case ERROR_REM_NOT_LIST:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_BAD_NET_NAME:
    case ERROR_NO_NET_OR_BAD_PATH:
        return kFileBadNetworkPath;
    case ERROR_FILE_EXISTS:
        return kFileExists;
    case ERROR_INVALID_PARAMETER:
        return kFileBadParameter;
    case ERROR_INVALID_NAME:
        return kFileBadName;
    default:
        return kFileUnknownError;
    }
}

DWORD ShareMode(FileFlags mode, bool read, bool write) {
    DWORD share = 0;
    if (mode & FileMode::kShareRead) share |= FILE_SHARE_READ;
    if (mode & FileMode::kShareWrite) share |= FILE_SHARE_WRITE;
    // The next two lines widen what the caller asked for. A write-only open that shares writing
    // also shares reading, and a read-only open that shares reading also shares writing, without
    // which it would fail on a file that another program holds open for writing.
    if (write && !read && (mode & FileMode::kShareWrite)) share |= FILE_SHARE_READ;
    if (read && !write && (mode & FileMode::kShareRead)) share |= FILE_SHARE_WRITE;
    return share;
}

DWORD Disposition(FileFlags mode) {
    switch ((mode & FileMode::kDispositionMask).bits) {
    case FileMode::kOpenExisting.bits:
        return OPEN_EXISTING;
    case FileMode::kCreateNew.bits:
        return CREATE_NEW;
    case FileMode::kCreateAlways.bits:
        return CREATE_ALWAYS;
    default:
        // Opens the file when it exists and creates it when it does not.
        return OPEN_ALWAYS;
    }
}

String FolderOf(const String& path) {
    int32_t cut = path.FindLastAnyW(u"\\/");
    // A bare name has no folder part and so belongs to the current folder; "C:\a\b.txt" is cut at
    // index 4 and gives "C:\a".
    if (cut < 0) return String(u".");
    return path.SubW(0, cut);
}

// The name the open works on, by the top three mode bits; empty when no temporary
// file could be made.
String ResolveName(const String& name, FileFlags mode) {
    switch ((mode & FileMode::kNameMask).bits) {
    case FileMode::kNewTempFile.bits:
        return NewTempFileName(nullptr);
    case FileMode::kNewTempFileIn.bits:
        return NewTempFileName(name.WStr());
    case FileMode::kNameInTempFolder.bits: {
        String path = TempFolder();
        path.Append(name);
        return path;
    }
    case FileMode::kNewTempFileBeside.bits:
        return NewTempFileName(FolderOf(name).WStr());
    case FileMode::kNewTempFileWithExt.bits:
        return NewTempFileWithExtension(name.WStr());
    default:
        return name;
    }
}

// True for the modes whose name comes from the temporary-file functions. kNameInTempFolder is not
// among them: there the caller chose the name, so the caller's disposition stands.
bool MakesTempFile(FileFlags mode) {
    FileFlags how = mode & FileMode::kNameMask;
    return how == FileMode::kNewTempFile || how == FileMode::kNewTempFileIn ||
           how == FileMode::kNewTempFileBeside || how == FileMode::kNewTempFileWithExt;
}

// Tries the open until it succeeds or no retry is left. With kRetryOnce the first failure is
// retried after 150 ms whatever its error. Sharing violations are retried after 100 ms until five
// retries are used up, so a locked file fails after six attempts and 500 ms of waiting, or 550 ms
// with kRetryOnce. With kNoShareRetry only the kRetryOnce wait remains.
HANDLE CreateWithRetries(const String& path, DWORD access, DWORD share, DWORD disposition,
                         DWORD attributes, FileFlags mode) {
    int retries = 0;
    for (;;) {
        HANDLE h =
            CreateFileW(W(path.WStr()), access, share, nullptr, disposition, attributes, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        DWORD error = GetLastError();
        unsigned wait = 0;
        if ((mode & FileMode::kRetryOnce) && retries == 0) {
            wait = 150;
        } else if (error == ERROR_SHARING_VIOLATION && !(mode & FileMode::kNoShareRetry) &&
                   retries < kMaxShareRetries) {
            wait = 100;
        } else {
            return INVALID_HANDLE_VALUE;
        }
        ++retries;
        g_retryWait(wait);
        // The wait may change the last error, so it is put back.
        SetLastError(error);
    }
}

} // namespace

void SetFileRetryWaitForTesting(FileRetryWait wait) {
    // Null brings back the real wait, so g_retryWait can be called without a test.
    g_retryWait = wait ? wait : &RealWait;
}
void SetFileWriteWatchForTesting(FileWriteWatch watch) {
    g_writeWatch = watch;
}

File::~File() {
    Close();
}

FileError File::OpenBits(const char* name, uint32_t mode, uint32_t attributes) {
    String wide = Utf16FromNarrowForm(name ? name : "");
    return OpenBitsW(wide.WStr(), mode & ~FileMode::kWideName.bits, attributes);
}

FileError File::OpenBitsW(const char16_t* name, uint32_t mode, uint32_t attributes) {
    // The copy has to come before Close, which clears content_, and before OpenNamed, which
    // replaces name_.
    String given(name ? name : u""); // the name may live in this object
    Close();
    return OpenNamed(given, FileFlags(mode), attributes);
}

// Settles name_ and narrowName_ before the system is asked for anything. An empty name passes only
// if the mode shares a bit with kNewTempFile; otherwise both stored names are cleared and the last
// error is set to match the returned code.
FileError File::OpenNamed(const String& given, FileFlags mode, uint32_t attributes) {
    bool nameOptional = bool(mode & FileMode::kNewTempFile);
    if (given.IsEmpty() && !nameOptional) {
        name_.Clear();
        narrowName_.Clear();
        SetLastError(ERROR_INVALID_NAME);
        return kFileBadName;
    }
    name_ = ResolveName(given, mode);
    narrowName_ = NarrowForm(name_.WStr(), name_.LengthW(), kCodePageAnsi);
    // Whatever disposition was asked for, a temporary name is opened with create-always, so a file
    // already made under that name does not make the open fail.
    if (MakesTempFile(mode)) mode = (mode & ~FileMode::kDispositionMask) | FileMode::kCreateAlways;
    if (name_.IsEmpty()) return MapOpenError(GetLastError(), name_, false);
    return OpenResolved(mode, attributes);
}

FileError File::OpenResolved(FileFlags mode, uint32_t attributes) {
    // Reading and writing are both on unless the mode takes them away.
    bool read = !(mode & FileMode::kNoRead);
    bool write = !(mode & FileMode::kNoWrite);
    DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
    HANDLE h = CreateWithRetries(name_, access, ShareMode(mode, read, write), Disposition(mode),
                                 attributes, mode);
    FileError code = kFileOk;
    if (h == INVALID_HANDLE_VALUE) {
        code = MapOpenError(GetLastError(), name_, write);
    } else {
        // Stored only on success, so handle_ is either null or a real handle and Close need only
        // test for null. It must be set before AfterOpen, whose steps work through it.
        handle_ = h;
        canRead_ = read;
        canWrite_ = write;
        code = AfterOpen(mode);
    }
    return code;
}

// The order matters: loading comes first, so that the append seek acts on the copy in memory, and
// closing comes last. With kCloseAtOnce the result is still kFileOk although the object is closed
// again, which is how FileExists tests a path.
FileError File::AfterOpen(FileFlags mode) {
    if ((mode & FileMode::kInMemory) && !LoadIntoMemory()) {
        DWORD error = GetLastError();
        Close();
        SetLastError(error);
        return kFileReadToMemoryFailed;
    }
    if (mode & FileMode::kAppend) SeekFromEnd64(0);
    if (mode & FileMode::kCloseAtOnce) Close();
    return kFileOk;
}

bool File::LoadIntoMemory() {
    // inMemory_ is still false here, so this is the size of the file on disk.
    int64_t size = Size();
    // The content lives in a String: length and capacity are signed 32-bit.
    if (size < 0 || size > 0x7FFFFFFD) return false;
    // Ask the may-fail allocator first, so a file too big for memory is a failed open,
    // not the out-of-memory end of the process.
    void* probe = MayAlloc(nullptr, size_t(size) + 2);
    if (!probe) return false;
    FreeMemory(probe);
    content_.SetLengthExact(int32_t(size));
    int32_t done = 0;
    while (done < size) {
        DWORD piece = DWORD(size - done < kWritePiece ? size - done : kWritePiece);
        DWORD got = 0;
        // A read may return less than asked, so the loop advances by what arrived. Zero bytes
        // before the expected size means that the file became shorter, which fails the load
        // instead of looping forever.
        if (!ReadFile(H(handle_), content_.Data() + done, piece, &got, nullptr) || got == 0) {
            content_.Clear();
            return false;
        }
        done += int32_t(got);
    }
    // Set only once the whole content is there. The handle stays open beside the copy, and Flush
    // and the time setters still use it.
    inMemory_ = true;
    // memory_ is given the address and length of content_, so a change to content_ must be
    // followed by another Reset, as in WriteToMemory and SetEnd.
    memory_.Reset(content_.Bytes(), content_.Length());
    return true;
}

// Can be called on a closed object and keeps the last error, because it also runs on failure paths
// and in the destructor. Changes made in memory are dropped here, not written to the file. The
// names and lastError_ stay.
void File::Close() {
    DWORD saved = GetLastError();
    if (handle_) CloseHandle(H(handle_));
    handle_ = nullptr;
    inMemory_ = false;
    content_.Clear();
    memory_.Reset(nullptr, 0);
    positions_.Clear();
    // A closed object denies nothing; reads and writes then report that it is not open.
    canRead_ = canWrite_ = true;
    SetLastError(saved);
}

// Hands the handle to the caller, who must close it; clearing handle_ first keeps Close from doing
// so. With the content in memory the result is null and the handle is closed.
void* File::Detach() {
    void* handle = inMemory_ ? nullptr : handle_;
    if (handle) handle_ = nullptr;
    Close();
    return handle;
}

bool File::Fail(const char* text) {
    lastError_ = Utf16FromAnsi(text);
    return false;
}

bool File::FailSystem(unsigned long error) {
    lastError_ = SystemErrorText(error);
    // Set again because building the text may have changed it.
    SetLastError(error);
    return false;
}

// Delivers all n bytes or fails. Zero bytes succeed even on a closed file.
bool File::Read(void* dst, int32_t n) {
    if (n == 0) return true;
    if (n < 0) return Fail(String::Formatted("Illegal block size %d", n).CStr());
    if (!dst) return Fail("read(NULL)");
    if (!canRead_) return Fail("Read access denied");
    if (inMemory_) {
        // Tested beforehand, so a failed read in memory leaves the position alone. On a handle the
        // bytes before the end have already been read and the position has moved.
        if (memory_.Remaining() < n) return Fail("Read past end of file");
        return memory_.Read(dst, n);
    }
    if (!handle_) return Fail("File not open");
    DWORD got = 0;
    if (!ReadFile(H(handle_), dst, DWORD(n), &got, nullptr)) return FailSystem(GetLastError());
    if (got < DWORD(n)) return Fail("Read past end of file");
    return true;
}

// Returns how many bytes were read, possibly fewer than max. On a handle, 0 means the end of the
// file or a failure; only the failure sets lastError_.
int32_t File::ReadSome(void* dst, int32_t max) {
    if (max <= 0) return Fail(String::Formatted("Illegal block size %d", max).CStr()), 0;
    if (!dst) return Fail("NULL block pointer"), 0;
    if (!canRead_) return Fail("Read access denied"), 0;
    if (inMemory_) return memory_.ReadSome(dst, max);
    if (!handle_) return Fail("File not open"), 0;
    DWORD got = 0;
    if (!ReadFile(H(handle_), dst, DWORD(max), &got, nullptr)) {
        FailSystem(GetLastError());
        return 0;
    }
    return int32_t(got);
}

bool File::Write(const void* src, int32_t n) {
    if (n == 0) return true;
    if (n < 0) return Fail("Illegal block size");
    if (!src) return Fail("NULL block pointer");
    if (!canWrite_) return Fail("Write access denied");
    if (inMemory_) return WriteToMemory(src, n);
    if (!handle_) return Fail("File not open");
    const char* p = static_cast<const char*>(src);
    for (int32_t done = 0; done < n;) {
        // 2500000 bytes go out as 1048576, 1048576 and 402848. If a later piece fails, the earlier
        // ones stay written.
        DWORD piece = DWORD(n - done < kWritePiece ? n - done : kWritePiece);
        if (g_writeWatch) g_writeWatch(int32_t(piece));
        DWORD written = 0;
        if (!WriteFile(H(handle_), p + done, piece, &written, nullptr))
            return FailSystem(GetLastError());
        if (written < piece) return Fail("Not all data could be written");
        done += int32_t(piece);
    }
    return true;
}

bool File::WriteToMemory(const void* src, int32_t n) {
    int32_t pos = memory_.Tell();
    // Subtracting avoids overflow in pos + n: at position 2147483000 only 645 bytes are left, so
    // 1000 are refused.
    if (n > 0x7FFFFFFD - pos) return Fail("Not all data could be written");
    // Grows but never shrinks: 5 bytes written at position 8 of 10 make the length 13, while a
    // write inside the content keeps it.
    if (pos + n > content_.Length()) content_.SetLength(pos + n);
    memcpy(content_.Data() + pos, src, size_t(n));
    memory_.Reset(content_.Bytes(), content_.Length());
    // The reader was reset onto the changed content, so the position is set anew, just past the
    // written bytes.
    memory_.SeekTo(pos + n);
    return true;
}

int64_t File::Tell64() {
    if (inMemory_) return memory_.Tell();
    if (!handle_) return -1;
    LARGE_INTEGER zero{}, pos{};
    // Moving by zero from the current position only reports it.
    if (!SetFilePointerEx(H(handle_), zero, &pos, FILE_CURRENT)) return -1;
    return pos.QuadPart;
}

int32_t File::Tell() {
    int64_t pos = Tell64();
    // A position beyond 2147483647 gives -1, the same as a failure; such files need Tell64.
    return pos > 0x7FFFFFFF ? -1 : int32_t(pos);
}

int64_t File::Size() {
    if (inMemory_) return content_.Length();
    LARGE_INTEGER size{};
    if (!handle_ || !GetFileSizeEx(H(handle_), &size)) return -1;
    return size.QuadPart;
}

// True only when there is a byte at the position: false at the end, and false when closed because
// Tell64 gives -1.
bool File::InRange() {
    int64_t pos = Tell64();
    return pos >= 0 && pos < Size();
}

bool File::SeekTo64(int64_t pos) {
    if (inMemory_) {
        // The end itself is allowed. The test also makes the narrowing to 32 bits lossless. On a
        // handle the system accepts positions past the end.
        if (pos < 0 || pos > memory_.Size()) return Fail("Seek out of range");
        return memory_.SeekTo(int32_t(pos));
    }
    if (!handle_) return Fail("File not open");
    LARGE_INTEGER to;
    to.QuadPart = pos;
    if (!SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN)) return FailSystem(GetLastError());
    return true;
}

bool File::Skip64(int64_t delta) {
    if (inMemory_) return SeekTo64(memory_.Tell() + delta);
    if (!handle_) return Fail("File not open");
    LARGE_INTEGER by;
    by.QuadPart = delta;
    if (!SetFilePointerEx(H(handle_), by, nullptr, FILE_CURRENT)) return FailSystem(GetLastError());
    return true;
}

bool File::SeekFromEnd64(int64_t delta) {
    // Turned into an absolute position so that SeekTo64 checks the range: -10 in 100 bytes goes to
    // 90.
    if (inMemory_) return SeekTo64(memory_.Size() + delta);
    if (!handle_) return Fail("File not open");
    LARGE_INTEGER by;
    by.QuadPart = delta;
    if (!SetFilePointerEx(H(handle_), by, nullptr, FILE_END)) return FailSystem(GetLastError());
    return true;
}

void File::PushPosition() {
    positions_.Append(Tell64());
}

// Goes back to the position saved last and takes it off the stack; with nothing saved the file
// does not move.
int64_t File::PopPosition() {
    if (positions_.IsEmpty()) return kNoSavedPosition;
    int64_t pos = positions_.Last();
    positions_.Remove(positions_.Count() - 1);
    SeekTo64(pos);
    return pos;
}

// Makes the current position the end. In memory this can only shorten, as the position never
// exceeds the length; on a handle it can also extend the file.
bool File::SetEnd() {
    if (inMemory_) {
        int32_t pos = memory_.Tell();
        content_.SetLength(pos);
        memory_.Reset(content_.Bytes(), content_.Length());
        return memory_.SeekTo(pos);
    }
    if (!handle_) return Fail("File not open");
    if (!SetEndOfFile(H(handle_))) return FailSystem(GetLastError());
    return true;
}

static FILETIME ToFileTime(uint64_t t) {
    FILETIME ft;
    ft.dwLowDateTime = DWORD(t);
    ft.dwHighDateTime = DWORD(t >> 32);
    return ft;
}

bool File::SetCreationTime(uint64_t fileTime) {
    if (!handle_) return Fail("File not open");
    FILETIME ft = ToFileTime(fileTime);
    if (!SetFileTime(H(handle_), &ft, nullptr, nullptr)) return FailSystem(GetLastError());
    return true;
}

bool File::SetLastWriteTime(uint64_t fileTime) {
    // Writes out buffered data before the time is set, and also serves as the test for an open
    // file. The system demands write access for this flush.
    if (!Flush()) return false;
    FILETIME ft = ToFileTime(fileTime);
    if (!SetFileTime(H(handle_), nullptr, nullptr, &ft)) return FailSystem(GetLastError());
    return true;
}

bool File::Flush() {
    if (!handle_) return Fail("File not open");
    if (!FlushFileBuffers(H(handle_))) return FailSystem(GetLastError());
    return true;
}

} // namespace vd
