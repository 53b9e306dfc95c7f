// holdfile: a stand-in for a running program. It keeps a file open without sharing,
// the way programs keep their own files locked, and may show a top-level window, so
// tests can watch the installer meet a file in use or close a program.
//
//   holdfile FILE READY RELEASE [TITLE]
//       opens FILE (created when missing; "-" for none) for reading and writing with
//       no sharing, shows a window titled TITLE (class "VdHoldFile") when given, then
//       creates READY. It holds on until RELEASE exists (at most ten minutes) and exits
//       with 0; closing the window exits with 5, a quit message with 6. Exit 2: FILE
//       could not be opened; 3: READY could not be made; 64: usage.
#include <windows.h>

#include <cwchar>

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 50;
constexpr DWORD kLongestHoldMs = 10 * 60 * 1000;

const wchar_t* g_release = nullptr;
DWORD g_start = 0;
int g_exitCode = 0;

bool Exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool TimeToGo() {
    return Exists(g_release) || GetTickCount() - g_start >= kLongestHoldMs;
}

LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_TIMER:
        if (TimeToGo()) DestroyWindow(wnd);
        return 0;
    case WM_CLOSE:
        g_exitCode = 5;
        DestroyWindow(wnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

HWND ShowHolderWindow(const wchar_t* title) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VdHoldFile";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 60, 60, 300, 120,
                               nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(wnd, SW_SHOWNOACTIVATE);
    SetTimer(wnd, kPollTimer, kPollMs, nullptr);
    return wnd;
}

// A quit message that nobody's window asked for comes from outside: exit code 6.
int RunWindow() {
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
        DispatchMessageW(&m);
    if (g_exitCode == 0 && !TimeToGo()) g_exitCode = 6;
    return g_exitCode;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 && argc != 5) return 64;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (wcscmp(argv[1], L"-") != 0) {
        held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 2;
    }
    g_release = argv[3];
    g_start = GetTickCount();
    HWND wnd = argc == 5 ? ShowHolderWindow(argv[4]) : nullptr;
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 3;
    CloseHandle(ready);
    int code = 0;
    if (wnd)
        code = RunWindow();
    else
        while (!TimeToGo())
            Sleep(kPollMs);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return code;
}
