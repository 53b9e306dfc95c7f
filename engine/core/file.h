#pragma once
// The file object and the file helpers built on it (Windows).
//
// Error convention: Open and the whole-file operations return a FileError
// (file_errors.h, kFileOk = success; it must be looked at) and leave the Win32 last
// error set. Reads, writes and seeks return false (or 0 bytes) and keep a text of the
// failure in LastErrorText(). Nothing here shows a window or ends the process: a
// caller that cannot go on without a file says so itself.
//
// Names: the UTF-16 forms take a char16_t path; the narrow forms take a path in the
// narrow text form (ASCII, the ANSI code page, or "|" followed by UTF-8).
#include <stdint.h>

#include "core/file_errors.h"
#include "core/flags.h"
#include "core/stream.h"
#include "core/string.h"
#include "core/syserror.h"
#include "core/tempfile.h"
#include "core/vector.h"

namespace vd {

// Open modes: a disposition (the low two bits), option bits and how the name is made
// (the top three bits). Their own type, so no other flag can pass for one.
using FileFlags = Flags<struct FileFlagTag>;
namespace FileMode {
constexpr FileFlags kOpenOrCreate{0};
constexpr FileFlags kOpenExisting{1};
constexpr FileFlags kCreateNew{2};    // fails when the file exists
constexpr FileFlags kCreateAlways{3}; // creates or truncates
constexpr FileFlags kDispositionMask{3};
constexpr FileFlags kNoRead{0x8};
constexpr FileFlags kNoWrite{0x10};
constexpr FileFlags kRetryOnce{0x40};      // after any failure wait 150 ms, try again
constexpr FileFlags kInMemory{0x80};       // load everything; reads come from memory
constexpr FileFlags kShareRead{0x100};     // a read-only open sharing reads also shares writes
constexpr FileFlags kShareWrite{0x200};    // a write-only open sharing writes also shares reads
constexpr FileFlags kAppend{0x400};        // start at the end
constexpr FileFlags kCloseAtOnce{0x800};   // create or touch only
constexpr FileFlags kNoShareRetry{0x1000}; // give up at once on a sharing violation
constexpr FileFlags kWideName{0x2000};
// How the name is made (top three bits).
constexpr FileFlags kNameMask{0xE0000000};
constexpr FileFlags kNameAsGiven{0};
constexpr FileFlags kNewTempFile{0x20000000};        // name ignored
constexpr FileFlags kNewTempFileIn{0x40000000};      // name is the folder
constexpr FileFlags kNameInTempFolder{0x60000000};   // name inside the temporary folder
constexpr FileFlags kNewTempFileBeside{0x80000000};  // in the folder of the named file
constexpr FileFlags kNewTempFileWithExt{0xA0000000}; // name is the extension
} // namespace FileMode

// PopPosition on an empty stack.
constexpr int64_t kNoSavedPosition = 0x80000000LL;

class File : public Reader, public Writer {
  public:
    File() = default;
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // `attributes` goes to the system as the attributes and flags of the open.
    FileError Open(const char* name, FileFlags mode, uint32_t attributes = 0) {
        return OpenBits(name, mode.bits, attributes);
    }
    FileError OpenW(const char16_t* name, FileFlags mode, uint32_t attributes = 0) {
        return OpenBitsW(name, mode.bits, attributes);
    }
    void Close();
    // Gives up the open handle without closing it (the caller closes it);
    // the object is then closed.
    void* Detach();

    bool IsOpen() const { return handle_ != nullptr; }
    bool IsInMemory() const { return inMemory_; }
    // The HANDLE (kept open in memory-backed mode too); null when closed.
    void* Handle() const { return handle_; }
    const String& Name() const { return name_; }               // UTF-16
    const String& NarrowName() const { return narrowName_; }   // narrow text form
    const String& LastErrorText() const { return lastError_; } // UTF-16
    // The loaded content in memory-backed mode.
    const String& Content() const { return content_; }

    bool Read(void* dst, int32_t n) override;
    int32_t ReadSome(void* dst, int32_t max) override;
    bool Write(const void* src, int32_t n) override;

    bool Skip(int32_t delta) override { return Skip64(delta); }
    int32_t Tell() override;
    bool SeekTo(int32_t pos) override { return SeekTo64(pos); }
    bool SeekFromEnd(int32_t delta) override { return SeekFromEnd64(delta); }
    bool InRange() override;
    bool Skip64(int64_t delta);
    bool SeekTo64(int64_t pos);
    bool SeekFromEnd64(int64_t delta);
    int64_t Tell64();
    // -1 when unknown.
    int64_t Size();

    void PushPosition();
    // Returns the position it went back to, or kNoSavedPosition.
    int64_t PopPosition();

    // At the current position (in memory: the content is cut there).
    bool SetEnd();
    // Times as FILETIME values (100 ns units since 1601, UTC).
    bool SetCreationTime(uint64_t fileTime);
    // Flushes first, so a later write-back of cached data cannot move the stamp.
    bool SetLastWriteTime(uint64_t fileTime);
    bool Flush();

  private:
    // The mode goes out of line as its plain bits: a constant number lets the
    // optimiser fit the open to each caller, which a struct argument prevents.
    FileError OpenBits(const char* name, uint32_t mode, uint32_t attributes);
    FileError OpenBitsW(const char16_t* name, uint32_t mode, uint32_t attributes);
    FileError OpenNamed(const String& given, FileFlags mode, uint32_t attributes);
    FileError OpenResolved(FileFlags mode, uint32_t attributes);
    FileError AfterOpen(FileFlags mode);
    bool LoadIntoMemory();
    bool Fail(const char* text);
    bool FailSystem(unsigned long error);
    bool WriteToMemory(const void* src, int32_t n);

    String name_;
    String narrowName_;
    void* handle_ = nullptr;
    Vector<int64_t> positions_;
    bool canRead_ = true;
    bool canWrite_ = true;
    bool inMemory_ = false;
    String content_;
    MemoryReader memory_;
    String lastError_;
};

// Existence: a file counts when it can be opened without access (also when locked
// or denied); a folder when we can make it current, or are denied doing so.
bool FileExists(const char16_t* path);
bool FileExists(const char* path);
bool FolderExists(const char16_t* path);
// INVALID_FILE_ATTRIBUTES (0xFFFFFFFF) when missing.
uint32_t FileAttributes(const char16_t* path);
bool IsReadOnly(const char16_t* path);
String CurrentFolder();

// Whole files. Write: created or truncated; len String::kMeasure takes a NUL-ended text.
FileError WriteWholeFile(const char16_t* path, const void* bytes, int32_t len);
FileError WriteWholeFile(const char* path, const void* bytes, int32_t len);
// Read: `out` gets the content (empty for an empty file).
FileError ReadWholeFile(const char16_t* path, String& out);
FileError ReadWholeFile(const char* path, String& out);
// True when the file holds exactly these bytes.
bool FileEquals(const char16_t* path, const void* bytes, int32_t len);

// Tests watch the retries of Open through this hook (null: really wait).
using FileRetryWait = void (*)(unsigned ms);
void SetFileRetryWaitForTesting(FileRetryWait wait);
// Tests watch the pieces of large writes (called with each piece's size before it is
// written; null: nobody watches).
using FileWriteWatch = void (*)(int32_t pieceSize);
void SetFileWriteWatchForTesting(FileWriteWatch watch);

} // namespace vd
