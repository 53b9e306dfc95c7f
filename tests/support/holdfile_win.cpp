// holdfile: keeps a file open without sharing, the way a running program keeps
// its own files locked, so that tests can watch the installer meet a file in use.
//
//   holdfile FILE READY RELEASE   opens FILE (created when missing) for reading and
//                                 writing with no sharing, then creates READY; keeps
//                                 FILE open until RELEASE exists (at most ten
//                                 minutes), then exits with 0. Exit 2: FILE could
//                                 not be opened; 3: READY could not be made; 64: usage.
#include <windows.h>

namespace {

constexpr DWORD kPollMs = 50;
constexpr DWORD kLongestHoldMs = 10 * 60 * 1000;

bool Exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 64;
    HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 2;
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 3;
    CloseHandle(ready);
    const DWORD start = GetTickCount();
    while (!Exists(argv[3]) && GetTickCount() - start < kLongestHoldMs)
        Sleep(kPollMs);
    CloseHandle(held);
    return 0;
}
