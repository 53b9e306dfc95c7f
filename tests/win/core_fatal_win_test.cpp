// The default fatal display handlers: an error box with the caption
// "FATAL ERROR - <application>" (narrow) or "FATAL ERROR" (UTF-16). A watcher
// thread reads the box of this process and presses OK, so the handler returns.
// (Wine does not show MB_TOPMOST in the box's styles, so that is not checked.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/fatal.h"
#include "core/threads.h"

namespace {

struct SeenBox {
    std::wstring caption, text;
    bool found = false;
};

BOOL CALLBACK FindOwnDialog(HWND h, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[32];
    if (pid != GetCurrentProcessId() || !GetClassNameW(h, cls, 32) || lstrcmpW(cls, L"#32770"))
        return TRUE;
    *reinterpret_cast<HWND*>(param) = h;
    return FALSE;
}

unsigned Watch(void* p) {
    SeenBox* seen = static_cast<SeenBox*>(p);
    // Waits for the box to appear (bounded, so a missing box fails instead of hanging).
    for (int i = 0; i < 2000 && !seen->found; i++, Sleep(10)) {
        HWND box = nullptr;
        EnumWindows(FindOwnDialog, reinterpret_cast<LPARAM>(&box));
        if (!box || !IsWindowVisible(box)) continue;
        wchar_t buf[512];
        GetWindowTextW(box, buf, 512);
        seen->caption = buf;
        GetDlgItemTextW(box, 0xFFFF, buf, 512);
        seen->text = buf;
        seen->found = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return 0;
}

SeenBox ShowAndRead(void (*show)()) {
    SeenBox seen;
    vd::Thread watcher;
    EXPECT_TRUE(watcher.Start(Watch, &seen));
    show();
    watcher.Wait();
    return seen;
}

} // namespace

TEST(CoreFatalWin, NarrowBoxCarriesTheApplicationName) {
    vd::SetAppName("Core Test App");
    SeenBox seen = ShowAndRead([] { vd::ShowDefaultFatal("Something broke\r\nLine two"); });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, L"FATAL ERROR - Core Test App");
    EXPECT_EQ(seen.text, L"Something broke\r\nLine two");
}

TEST(CoreFatalWin, WideBox) {
    SeenBox seen = ShowAndRead([] { vd::ShowDefaultFatalW(u"Fehler: \u00fcberall \u4e2d"); });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, L"FATAL ERROR");
    EXPECT_EQ(seen.text, L"Fehler: \u00fcberall \u4e2d");
}
