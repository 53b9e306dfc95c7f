// The file object and the file helpers on a real (Wine) file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/file.h"
#include "core/win.h"
#include "test_strings.h"

using namespace vd;
namespace FM = vd::FileMode;

namespace {

// Drives the File object and the whole-file helpers against real files and checks both the
// returned codes and what is left on disk. A fixture gives each of its tests a folder; Put creates
// a file there, Content reads one back, and HoldExclusively locks one from outside. Many tests
// walk a table of cases, with SCOPED_TRACE naming the row that failed. Two tests install global
// hooks to observe retry waits and write sizes, and remove them at their end. Where the system
// error matters, it is read straight after the call, before another call can replace it.
std::u16string ErrorText(const File& f) {
    return U16(f.LastErrorText());
}

bool EndsWith(const std::u16string& s, const std::u16string& tail) {
    // The size is compared first, because the subtraction would wrap round for a tail longer than
    // the text.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Each test works in a fresh folder of its own under the temporary folder.
class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and tick count separate one run from another; the counter separates tests
        // that start within the same tick. TempFolder already ends in a backslash, so none is
        // added.
        folder_ = U16(TempFolder()) + u"vdtest-" +
                  std::u16string(
                      U16(String::FormattedW(u"%lu-%lu", GetCurrentProcessId(), GetTickCount()))) +
                  u"-" + U16(String::FormattedW(u"%d", ++counter_));
        ASSERT_TRUE(CreateDirectoryW(W(folder_.c_str()), nullptr));
    }
    // Clears one level only: a subfolder goes only if it is empty, so a test that fills one must
    // empty it itself.
    void TearDown() override {
        WIN32_FIND_DATAW fd;
        std::u16string pattern = folder_ + u"\\*";
        HANDLE h = FindFirstFileW(W(pattern.c_str()), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::u16string p = Path(U(fd.cFileName));
                // DeleteFileW refuses read-only files, and a test that stopped early may have left
                // one.
                SetFileAttributesW(W(p.c_str()), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(W(p.c_str()));
                else
                    DeleteFileW(W(p.c_str()));
            } while (FindNextFileW(h, &fd));
            // An open search keeps the folder in use, so it must end before the folder can be
            // removed.
            FindClose(h);
        }
        RemoveDirectoryW(W(folder_.c_str()));
    }
    std::u16string Path(const std::u16string& name) const { return folder_ + u"\\" + name; }
    std::u16string Put(const std::u16string& name, const std::string& content) {
        std::u16string p = Path(name);
        // An EXPECT, not an ASSERT: fatal assertions return without a value and so do not compile
        // in a function that returns one.
        EXPECT_EQ(WriteWholeFile(p.c_str(), content.data(), int32_t(content.size())), kFileOk);
        return p;
    }
    std::string Content(const std::u16string& path) {
        String s;
        EXPECT_EQ(ReadWholeFile(path.c_str(), s), kFileOk);
        return BytesOf(s);
    }
    // Opens with a share mode of 0, so other opens fail with a sharing violation until the caller
    // closes the handle. The caller owns it and must check for INVALID_HANDLE_VALUE.
    HANDLE HoldExclusively(const std::u16string& path) {
        return CreateFileW(W(path.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    }

    std::u16string folder_;
    static int counter_;
};
int FileTest::counter_ = 0;

// Bit 0 of the drive mask stands for A, so Q is bit 16. The letters Q to Z are tried first, then B
// to P; A is never offered. Returns 0 when the others are all taken.
char16_t MissingDriveLetter() {
    DWORD drives = GetLogicalDrives();
    for (char16_t c = u'Q'; c <= u'Z'; ++c)
        if (!(drives & (1u << (c - u'A')))) return c;
    for (char16_t c = u'B'; c < u'Q'; ++c)
        if (!(drives & (1u << (c - u'A')))) return c;
    return 0;
}

TEST_F(FileTest, OpenFailuresMapToFileErrors) {
    std::u16string existing = Put(u"here.txt", "x");
    std::u16string readOnly = Put(u"ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(W(readOnly.c_str()), FILE_ATTRIBUTE_READONLY));
    char16_t drive = MissingDriveLetter();
    ASSERT_NE(drive, 0);
    // Built at run time, since which drive letters are free depends on the machine.
    std::u16string noDrive = std::u16string(1, drive) + u":\\x.txt";
    struct {
        const char* what;
        std::u16string name;
        FileFlags mode;
        int code;
    } cases[] = {
        {"missing file", Path(u"missing.txt"), FM::kOpenExisting | FM::kNoWrite, kFileNotFound},
        {"missing folder", Path(u"no\\x.txt"), FM::kOpenExisting, kFileNoFolder},
        {"missing drive", noDrive, FM::kOpenExisting | FM::kNoWrite, kFileNoDrive},
        {"empty name", u"", FM::kOpenExisting, kFileBadName},
        {"create new over a file", existing, FM::kCreateNew, kFileExists},
        {"reading a read-only file", readOnly, FM::kOpenExisting | FM::kNoWrite, kFileOk},
        {"open or create", Path(u"new.txt"), FM::kOpenOrCreate, kFileOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        EXPECT_EQ(f.OpenW(c.name.c_str(), c.mode), c.code);
        // The object must be open exactly when the code says success; a failed open may not leave
        // a handle behind.
        EXPECT_EQ(f.IsOpen(), c.code == kFileOk);
    }
    File f;
    EXPECT_EQ(f.OpenW(u"", FM::kOpenExisting), kFileBadName);
    // The name is refused with a system error set as well, so callers that look only at
    // GetLastError also learn the reason.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    SetFileAttributesW(W(readOnly.c_str()), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileTest, WritingAReadOnlyFileSaysWhy) {
    std::u16string readOnly = Put(u"ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(W(readOnly.c_str()), FILE_ATTRIBUTE_READONLY));
    File f;
    int code = f.OpenW(readOnly.c_str(), FM::kOpenExisting);
    // Must be read before the attributes are reset, because that call may change the last error.
    DWORD error = GetLastError();
    SetFileAttributesW(W(readOnly.c_str()), FILE_ATTRIBUTE_NORMAL);
    // Wine run by the superuser lets anyone write a read-only file.
    if (code == kFileOk) GTEST_SKIP() << "this system lets us write read-only files";
    EXPECT_EQ(code, kFileReadOnly);
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED)); // kept for the caller
}

TEST_F(FileTest, NarrowNamesUseTheNarrowTextForm) {
    // "|" + UTF-8 reaches a name the ANSI code page may lack.
    std::u16string name = Path(u"\u4e2d\u00e9.txt");
    Put(u"\u4e2d\u00e9.txt", "wide");
    // The ideograph is missing from Western code pages; there the narrow name is "|" followed by
    // the whole path in UTF-8. Open must recognise that form and turn it back.
    String narrow = NarrowForm(name.c_str());
    File f;
    ASSERT_EQ(f.Open(narrow.CStr(), FM::kOpenExisting | FM::kNoWrite), kFileOk);
    // The object keeps the full UTF-16 name even when it was opened through the narrow one.
    EXPECT_EQ(U16(f.Name()), name);
    char buf[4];
    EXPECT_TRUE(f.Read(buf, 4));
    EXPECT_EQ(std::string(buf, 4), "wide");
}

// The waits of the open retries, seen through the test hook.
std::vector<unsigned> g_waits;
// Counts waits from 1. The list already holds the current wait when it is compared, so 0 never
// matches and the lock stays.
size_t g_releaseAfter = 0;
HANDLE g_holder = nullptr;

// Called with the length of each wait. Closing the holder from inside the wait makes the release
// happen at an exact point: with g_releaseAfter at 3, the third wait frees the file and the next
// attempt succeeds, leaving {100, 100, 100}.
void RecordWait(unsigned ms) {
    g_waits.push_back(ms);
    if (g_holder && g_waits.size() == g_releaseAfter) {
        CloseHandle(g_holder);
        g_holder = nullptr;
    }
}

TEST_F(FileTest, RetriesOnSharingViolationsAndAfterFirstFailure) {
    std::u16string locked = Put(u"locked.txt", "x");
    const std::vector<unsigned> five(5, 100);
    // A locked file costs five waits of 100 ms before kFileLocked is returned. With kRetryOnce the
    // first failure waits 150 ms whatever its cause, and this counts as one of the five, so four
    // waits of 100 remain. Without a sharing violation only that single 150 ms wait can occur.
    struct {
        const char* what;
        bool lock;
        size_t releaseAfter; // 0: never
        FileFlags mode;
        int code;
        std::vector<unsigned> waits;
    } cases[] = {
        {"sharing violation", true, 0, {}, kFileLocked, five},
        {"no sharing retries", true, 0, FM::kNoShareRetry, kFileLocked, {}},
        {"retry once, then sharing",
         true,
         0,
         FM::kRetryOnce,
         kFileLocked,
         {150, 100, 100, 100, 100}},
        {"retry once only", true, 0, FM::kRetryOnce | FM::kNoShareRetry, kFileLocked, {150}},
        {"released during the third wait", true, 3, {}, kFileOk, {100, 100, 100}},
        {"missing file, retry once", false, 0, FM::kRetryOnce, kFileNotFound, {150}},
        {"missing file", false, 0, {}, kFileNotFound, {}},
    };
    SetFileRetryWaitForTesting(&RecordWait);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_waits.clear();
        g_releaseAfter = c.releaseAfter;
        // Null when the row needs no lock, which also keeps RecordWait from closing anything.
        g_holder = c.lock ? HoldExclusively(locked) : nullptr;
        ASSERT_TRUE(!c.lock || g_holder != INVALID_HANDLE_VALUE);
        std::u16string name = c.lock ? locked : Path(u"missing.txt");
        File f;
        EXPECT_EQ(f.OpenW(name.c_str(), FM::kOpenExisting | c.mode), c.code);
        EXPECT_EQ(g_waits, c.waits);
        // Still set in the rows where the lock was never released. RecordWait clears it after
        // closing, so the handle is not closed twice.
        if (g_holder) CloseHandle(g_holder);
        g_holder = nullptr;
    }
    // The hook is global, so it must not stay behind for later tests.
    SetFileRetryWaitForTesting(nullptr);
}

TEST_F(FileTest, ShareModesFollowTheAccess) {
    std::u16string p = Put(u"shared.txt", "abc");
    // The second open has to share whatever access the File already holds, or it would fail for
    // that reason alone. All rows therefore share reading and writing, and a refusal can come only
    // from the mode the File chose.
    struct {
        const char* what;
        FileFlags mode;
        DWORD otherAccess;
        DWORD otherShare;
        bool otherOpens;
    } cases[] = {
        // A read-only open sharing reads also lets a writer in.
        {"read-only, share read: writer", FM::kNoWrite | FM::kShareRead, GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        // A write-only open sharing writes also lets a reader in.
        {"write-only, share write: reader", FM::kNoRead | FM::kShareWrite, GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"read-write, share read: writer", FM::kShareRead, GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"no sharing: reader", {}, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        ASSERT_EQ(f.OpenW(p.c_str(), FM::kOpenExisting | c.mode), kFileOk);
        HANDLE other = CreateFileW(W(p.c_str()), c.otherAccess, c.otherShare, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        // The File is still open at this point; it closes at the end of the loop body, ready for
        // the next row.
        EXPECT_EQ(other != INVALID_HANDLE_VALUE, c.otherOpens);
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    }
}

std::vector<int32_t> g_pieces;
void RecordPiece(int32_t size) {
    g_pieces.push_back(size);
}

// The watch function receives the size of each piece written. One byte over a mebibyte gives two
// pieces, 1048576 and 1, while a size below the limit goes out whole.
TEST_F(FileTest, LargeWritesGoInMebibytePieces) {
    const int32_t mib = 1048576;
    struct {
        int32_t size;
        std::vector<int32_t> pieces;
    } cases[] = {
        {3 * mib, {mib, mib, mib}},
        {mib + 1, {mib, 1}},
        {7, {7}},
    };
    SetFileWriteWatchForTesting(&RecordPiece);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string data(size_t(c.size), '\0');
        // Neighbouring bytes differ by 30 or 31 modulo 256, so content shifted by a byte would
        // fail the comparison.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char((i * 7919) >> 8);
        std::u16string p = Path(u"big.bin");
        g_pieces.clear();
        {
            // The inner scope closes the file before FileEquals opens it; this mode shares
            // nothing, so the comparison could not read it otherwise.
            File f;
            ASSERT_EQ(f.OpenW(p.c_str(), FM::kCreateAlways), kFileOk);
            EXPECT_TRUE(f.Write(data.data(), c.size));
        }
        EXPECT_EQ(g_pieces, c.pieces);
        EXPECT_TRUE(FileEquals(p.c_str(), data.data(), c.size));
    }
    SetFileWriteWatchForTesting(nullptr);
}

TEST_F(FileTest, ReadAndWriteFailuresLeaveTheirText) {
    std::u16string p = Put(u"ten.txt", "0123456789");
    char buf[16];
    File closed;
    // A File that was never opened fails with a text instead of touching the buffer.
    EXPECT_FALSE(closed.Read(buf, 1));
    EXPECT_EQ(ErrorText(closed), u"File not open");
    EXPECT_EQ(closed.ReadSome(buf, 1), 0);
    EXPECT_EQ(ErrorText(closed), u"File not open");

    File reader;
    ASSERT_EQ(reader.OpenW(p.c_str(), FM::kOpenExisting | FM::kNoWrite), kFileOk);
    // Reading nothing succeeds for Read, whereas ReadSome below treats a size of 0 as an error and
    // leaves a text.
    EXPECT_TRUE(reader.Read(buf, 0));
    EXPECT_FALSE(reader.Read(buf, -1));
    EXPECT_EQ(ErrorText(reader), u"Illegal block size -1");
    EXPECT_FALSE(reader.Read(nullptr, 1));
    EXPECT_EQ(ErrorText(reader), u"read(NULL)");
    EXPECT_EQ(reader.ReadSome(buf, 0), 0);
    EXPECT_EQ(ErrorText(reader), u"Illegal block size 0");
    EXPECT_EQ(reader.ReadSome(nullptr, 1), 0);
    EXPECT_EQ(ErrorText(reader), u"NULL block pointer");
    EXPECT_FALSE(reader.Write("x", 1));
    EXPECT_EQ(ErrorText(reader), u"Write access denied");
    // The size is checked before the access: the file is read-only here too, yet the text names
    // the block size.
    EXPECT_FALSE(reader.Write("x", -1));
    EXPECT_EQ(ErrorText(reader), u"Illegal block size");
    // ReadSome accepts a short result: 16 bytes are asked for and the 10 that exist are returned.
    EXPECT_EQ(reader.ReadSome(buf, 16), 10);
    EXPECT_TRUE(reader.SeekTo(8));
    // Read wants all or nothing. From position 8 only two bytes are left, so asking for three
    // fails.
    EXPECT_FALSE(reader.Read(buf, 3));
    EXPECT_EQ(ErrorText(reader), u"Read past end of file");

    // The reader was opened without sharing, so it has to close before the writer can open the
    // same file.
    reader.Close();
    File writer;
    ASSERT_EQ(writer.OpenW(p.c_str(), FM::kOpenExisting | FM::kNoRead), kFileOk);
    EXPECT_FALSE(writer.Read(buf, 1));
    EXPECT_EQ(ErrorText(writer), u"Read access denied");
    EXPECT_TRUE(writer.Write("", 0));
}

TEST_F(FileTest, SeeksSizesAndThePositionStack) {
    std::u16string p = Put(u"digits.txt", "0123456789");
    File f;
    ASSERT_EQ(f.OpenW(p.c_str(), FM::kOpenExisting), kFileOk);
    EXPECT_EQ(f.Size(), 10);
    EXPECT_TRUE(f.SeekTo(2));
    f.PushPosition();
    // Skip is relative: 2 + 5 = 7. PopPosition then both returns the saved 2 and moves back to it.
    EXPECT_TRUE(f.Skip(5));
    EXPECT_EQ(f.Tell(), 7);
    EXPECT_EQ(f.PopPosition(), 2);
    EXPECT_EQ(f.Tell(), 2);
    // The stack is empty by now, which gives a marker value instead of a position.
    EXPECT_EQ(f.PopPosition(), kNoSavedPosition);
    EXPECT_TRUE(f.SeekFromEnd(-1));
    char c = 0;
    EXPECT_TRUE(f.Read(&c, 1));
    EXPECT_EQ(c, '9');
    // Reading the last byte moved the position from 9 to 10, the size of the file, and that no
    // longer counts as in range.
    EXPECT_FALSE(f.InRange());
    EXPECT_TRUE(f.SeekTo64(4));
    // Cuts the file at the current position, so the seek to 4 decides that "0123" remains.
    EXPECT_TRUE(f.SetEnd());
    EXPECT_EQ(f.Size(), 4);
    f.Close();
    // A closed file answers -1, which keeps it apart from an empty one with size 0.
    EXPECT_EQ(f.Size(), -1);
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(Content(p), "0123");

    File appender;
    ASSERT_EQ(appender.OpenW(p.c_str(), FM::kOpenExisting | FM::kAppend), kFileOk);
    // Append mode starts at the end, so the write adds to the four bytes instead of replacing
    // them.
    EXPECT_EQ(appender.Tell64(), 4);
    EXPECT_TRUE(appender.Write("45", 2));
    appender.Close();
    EXPECT_EQ(Content(p), "012345");

    File toucher;
    std::u16string touched = Path(u"touched.txt");
    // Reports success although the object is closed afterwards; this mode only makes sure that the
    // file exists.
    EXPECT_EQ(toucher.OpenW(touched.c_str(), FM::kCreateAlways | FM::kCloseAtOnce), kFileOk);
    EXPECT_FALSE(toucher.IsOpen());
    EXPECT_TRUE(FileExists(touched.c_str()));
}

TEST_F(FileTest, SetsCreationAndLastWriteTimes) {
    std::u16string p = Put(u"stamped.txt", "x");
    // File times count 100-nanosecond steps since 1601; two different values show that the two
    // setters are not mixed up.
    const uint64_t created = 130000000000000000ULL, written = 131000000000000000ULL;
    {
        File f;
        ASSERT_EQ(f.OpenW(p.c_str(), FM::kOpenExisting), kFileOk);
        EXPECT_TRUE(f.Write("more", 4));
        // The times are set after the write, which would otherwise give the file a newer
        // last-write time.
        EXPECT_TRUE(f.SetCreationTime(created));
        EXPECT_TRUE(f.SetLastWriteTime(written));
    }
    // Wine keeps no creation time of its own on most Linux file systems, so only the
    // last-write time is read back.
    HANDLE h = CreateFileW(W(p.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME w;
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &w));
    CloseHandle(h);
    // FILETIME holds two 32-bit halves; the high one is widened before the shift so that its bits
    // are not lost.
    EXPECT_EQ((uint64_t(w.dwHighDateTime) << 32) | w.dwLowDateTime, written);
}

TEST_F(FileTest, MemoryBackedModeServesFromMemory) {
    std::u16string p = Put(u"memory.txt", "hello world");
    File f;
    ASSERT_EQ(f.OpenW(p.c_str(), FM::kOpenExisting | FM::kInMemory), kFileOk);
    EXPECT_TRUE(f.IsInMemory());
    EXPECT_EQ(f.Size(), 11);
    char buf[16] = {};
    // Five back from 11 is position 6, where "world" starts.
    EXPECT_TRUE(f.SeekFromEnd(-5));
    EXPECT_TRUE(f.Read(buf, 5));
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_FALSE(f.Read(buf, 1));
    EXPECT_EQ(ErrorText(f), u"Read past end of file");
    EXPECT_TRUE(f.SeekTo(0));
    EXPECT_TRUE(f.Write("HE", 2));
    EXPECT_EQ(f.Tell(), 2);
    EXPECT_TRUE(f.SeekTo(9));
    // Three bytes from position 9 end at 12, one past the 11 held so far, so two are overwritten
    // and one is added.
    EXPECT_TRUE(f.Write("LD!", 3)); // grows the content
    EXPECT_EQ(BytesOf(f.Content()), "HEllo worLD!");
    EXPECT_TRUE(f.SeekTo(5));
    // Cuts the content in memory at position 5, as it would cut a file on disk.
    EXPECT_TRUE(f.SetEnd());
    EXPECT_EQ(BytesOf(f.Content()), "HEllo");
    // The position still stands at the new end, so nothing is left. From position 1 the next read
    // gets 4 of the 5 bytes.
    EXPECT_EQ(f.ReadSome(buf, 16), 0);
    EXPECT_TRUE(f.SeekTo(1));
    EXPECT_EQ(f.ReadSome(buf, 16), 4);
    f.Close();
    // Closing drops the changed content; nothing is written back in this mode.
    EXPECT_EQ(Content(p), "hello world"); // the file itself is untouched

    File empty;
    std::u16string e = Put(u"empty.txt", "");
    ASSERT_EQ(empty.OpenW(e.c_str(), FM::kOpenExisting | FM::kInMemory), kFileOk);
    EXPECT_EQ(empty.Size(), 0);
}

TEST_F(FileTest, TemporaryFiles) {
    std::u16string temp = U16(TempFolder());
    ASSERT_TRUE(EndsWith(temp, u"\\"));

    std::u16string plain = U16(NewTempFileName(folder_.c_str()));
    // Searching backwards from 0 can match only at the start, so a result of 0 means the name
    // begins with this text.
    EXPECT_EQ(plain.rfind(folder_ + u"\\vds", 0), 0u);
    EXPECT_TRUE(FileExists(plain.c_str()));

    // The extension may come with or without its dot; both must end in exactly one.
    for (const char16_t* ext : {u".log", u"log"}) {
        std::u16string named = U16(NewTempFileName(folder_.c_str(), ext));
        EXPECT_TRUE(EndsWith(named, u".log"));
        EXPECT_TRUE(FileExists(named.c_str()));
        // Swaps the four characters of ".log" for ".tmp", the name the file would first have had.
        std::u16string before = named.substr(0, named.size() - 4) + u".tmp";
        EXPECT_FALSE(FileExists(before.c_str())); // renamed, not copied
    }

    std::u16string nowhere = Path(u"no such folder");
    // A missing folder gives an empty name only when the fallback is ruled out; otherwise the file
    // is made in the temporary folder.
    EXPECT_TRUE(U16(NewTempFileName(nowhere.c_str(), nullptr, kTempNoFallback)).empty());
    std::u16string fallback = U16(NewTempFileName(nowhere.c_str()));
    EXPECT_EQ(fallback.rfind(temp, 0), 0u);
    // This file lies outside the test's folder, so TearDown would not find it.
    DeleteFileW(W(fallback.c_str()));
}

TEST_F(FileTest, OpenNameModes) {
    std::u16string temp = U16(TempFolder());
    struct {
        const char* what;
        std::u16string name;
        FileFlags mode;            // temporary names create even where the disposition says open
        std::u16string wantFolder; // the created file lies here
        std::u16string wantTail;
    } cases[] = {
        {"new temporary file", u"", FM::kNewTempFile | FM::kOpenExisting, temp, u".tmp"},
        {"new temporary file in a folder", folder_, FM::kNewTempFileIn | FM::kOpenExisting,
         folder_ + u"\\", u".tmp"},
        {"beside a file", Path(u"any.txt"), FM::kNewTempFileBeside | FM::kOpenExisting,
         folder_ + u"\\", u".tmp"},
        {"with an extension", u".vdx", FM::kNewTempFileWithExt | FM::kOpenExisting, temp, u".vdx"},
        {"inside the temporary folder", u"vdtest-named.txt", FM::kNameInTempFolder | FM::kCreateNew,
         temp, u"vdtest-named.txt"},
    };
    // Each name is read before the file is closed and deleted, since some of these files land in
    // the temporary folder, where TearDown does not look.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        ASSERT_EQ(f.OpenW(c.name.c_str(), c.mode), kFileOk);
        std::u16string name = U16(f.Name());
        EXPECT_EQ(name.rfind(c.wantFolder, 0), 0u);
        EXPECT_TRUE(EndsWith(name, c.wantTail));
        EXPECT_TRUE(f.Write("x", 1));
        f.Close();
        DeleteFileW(W(name.c_str()));
    }
    // The empty name is allowed here; it names the temporary folder, which is no file.
    File f;
    int code = f.OpenW(u"", FM::kNameInTempFolder | FM::kOpenExisting | FM::kNoWrite);
    EXPECT_NE(code, kFileOk);
    // Shows that the empty name got past the name check and failed only at the open itself.
    EXPECT_NE(code, kFileBadName);
}

TEST_F(FileTest, ExistenceAndAttributes) {
    std::u16string file = Put(u"a.txt", "a");
    std::u16string sub = Path(u"sub");
    ASSERT_TRUE(CreateDirectoryW(W(sub.c_str()), nullptr));
    std::u16string missing = Path(u"missing");

    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_TRUE(FileExists(NarrowForm(file.c_str()).CStr()));
    EXPECT_FALSE(FileExists(missing.c_str()));
    EXPECT_FALSE(FileExists(u""));
    HANDLE held = HoldExclusively(file);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FileExists(file.c_str())); // locked still exists
    CloseHandle(held);

    String before = CurrentFolder();
    EXPECT_TRUE(FolderExists(sub.c_str()));
    // Testing a folder must not change the current one, which belongs to the whole process.
    EXPECT_EQ(U16(CurrentFolder()), U16(before));
    // A failed test leaves the error a change of folder would have given.
    EXPECT_FALSE(FolderExists(file.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    EXPECT_FALSE(FolderExists(missing.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(FolderExists((missing + u"\\deeper").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // A name of spaces alone counts as no folder.
    EXPECT_FALSE(FolderExists(u"  "));

    EXPECT_EQ(FileAttributes(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FileAttributes(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(IsReadOnly(file.c_str()));
    SetFileAttributesW(W(file.c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(IsReadOnly(file.c_str()));
    // The failure value has all bits set, the read-only bit included, so it must be ruled out
    // before the bit is tested.
    EXPECT_FALSE(IsReadOnly(missing.c_str()));
    SetFileAttributesW(W(file.c_str()), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileTest, WholeFiles) {
    std::u16string p = Path(u"whole.txt");
    // kMeasure stands for a length found by looking for the closing zero.
    EXPECT_EQ(WriteWholeFile(p.c_str(), "text up to its zero", String::kMeasure), kFileOk);
    EXPECT_EQ(Content(p), "text up to its zero");
    EXPECT_EQ(WriteWholeFile(p.c_str(), "ab", 2), kFileOk); // truncates
    EXPECT_EQ(Content(p), "ab");
    // A name made only of a space is refused, like an empty one.
    EXPECT_EQ(WriteWholeFile(u" ", "x", 1), kFileBadName);
    EXPECT_EQ(WriteWholeFile(Path(u"no\\x").c_str(), "x", 1), kFileNoFolder);

    // Starts with content, so the checks show that a missing file and an empty file both clear it.
    // Only the returned code tells them apart.
    String out(u"stale");
    EXPECT_EQ(ReadWholeFile(Path(u"missing").c_str(), out), kFileNotFound);
    EXPECT_TRUE(out.IsEmpty());
    std::u16string empty = Put(u"empty", "");
    EXPECT_EQ(ReadWholeFile(empty.c_str(), out), kFileOk);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(ReadWholeFile(NarrowForm(p.c_str()).CStr(), out), kFileOk);
    EXPECT_EQ(BytesOf(out), "ab");

    // Equal needs the same size and every 4096-byte piece alike.
    std::string big(10000, 'q');
    std::u16string b = Put(u"big", big);
    EXPECT_TRUE(FileEquals(b.c_str(), big.data(), int32_t(big.size())));
    std::string differs = big;
    // Offset 9000 lies in the third piece, 8192 to 9999, so the difference is found only if the
    // comparison goes on to the last, shorter piece.
    differs[9000] = 'r';
    EXPECT_FALSE(FileEquals(b.c_str(), differs.data(), int32_t(differs.size())));
    EXPECT_FALSE(FileEquals(b.c_str(), big.data(), int32_t(big.size() - 1)));
    // A missing file does not equal empty content.
    EXPECT_FALSE(FileEquals(Path(u"missing").c_str(), "", 0));
}

TEST(FileErrors, Texts) {
    EXPECT_STREQ(FileErrorText(0), "Success.");
    EXPECT_STREQ(FileErrorText(13), "The file's Read-Only attribute is set.");
    EXPECT_STREQ(FileErrorText(21), "The drive does not exist.");
    EXPECT_STREQ(FileErrorText(22), "Erasure verification failed.");
    // Numbers beyond 22, and negative ones, share one general text, so any code can be passed in.
    EXPECT_STREQ(FileErrorText(23), "An unknown error occurred.");
    EXPECT_STREQ(FileErrorText(-1), "An unknown error occurred.");
    // Month, day and time are padded to two digits, which keeps such texts in order of time when
    // sorted.
    EXPECT_EQ(BytesOf(DateTimeText(2024, 3, 7, 9, 5, 0)), "2024/03/07 09:05:00");
}

TEST(SystemErrors, Texts) {
    EXPECT_TRUE(SystemErrorText(0).IsEmpty());
    EXPECT_EQ(U16(SystemErrorText(86)), u"Incorrect password.");
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::u16string text = U16(LastSystemErrorText());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)); // left as it was
    // Fatal on purpose: back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    // System messages usually end in a line break, which has to be trimmed together with trailing
    // spaces.
    EXPECT_NE(text.back(), u'\n');
    EXPECT_NE(text.back(), u' ');
}

} // namespace
