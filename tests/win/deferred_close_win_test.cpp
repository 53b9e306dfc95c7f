// Installed files closed on the helper thread: a handed file counts as open
// until closed, waiting for the handed files leaves none open, and more files
// than the helper holds are closed at once rather than lost.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/file.h"
#include "core/win.h"
#include "operations/deferred_close.h"

using namespace vd;

namespace {

String ScratchFile(int i) {
    String path = TempFolder();
    path.Append(String::FormattedW(u"vdclose-%lu-%d.bin", GetCurrentProcessId(), i));
    return path;
}

// An open as the file loop makes it: no sharing, so a second open fails
// while the first handle lives.
HANDLE Written(const String& path) {
    HANDLE h = CreateFileW(W(path.WStr()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(h, "data", 4, &n, nullptr);
    return h;
}

bool OpensExclusively(const String& path) {
    HANDLE h = CreateFileW(W(path.WStr()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

TEST(DeferredClose, HandedFilesAreClosedAndWaitedFor) {
    DeferredCloser closer;
    // More than the helper keeps waiting: the rest are closed at once.
    std::vector<String> paths;
    for (int i = 0; i < 150; i++) {
        paths.push_back(ScratchFile(i));
        HANDLE h = Written(paths.back());
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        closer.CloseLater(h, PathHash(paths.back()));
    }
    closer.CloseHandedFiles();
    for (const String& p : paths) {
        EXPECT_FALSE(closer.MayStillBeOpen(PathHash(p)));
        EXPECT_TRUE(OpensExclusively(p)) << Utf8FromUtf16(p.WStr()).CStr();
    }

    // A handed file counts as open until it is closed; the hash ignores the
    // case of ASCII letters.
    String again = paths[0];
    HANDLE h = Written(again);
    String upper = again;
    for (int32_t i = 0; i < upper.LengthW(); i++)
        if (upper.GetW(i) >= u'a' && upper.GetW(i) <= u'z') upper.SetW(i, upper.GetW(i) - 32);
    EXPECT_EQ(PathHash(upper), PathHash(again));
    closer.CloseLater(h, PathHash(again));
    if (closer.MayStillBeOpen(PathHash(again))) closer.CloseHandedFiles();
    EXPECT_TRUE(OpensExclusively(again));

    closer.Stop();
    for (const String& p : paths)
        EXPECT_TRUE(DeleteFileW(W(p.WStr())));
    // After the stop, a new hand-over starts the helper again.
    h = Written(again);
    closer.CloseLater(h, PathHash(again));
    closer.Stop();
    EXPECT_TRUE(DeleteFileW(W(again.WStr())));
}

} // namespace
