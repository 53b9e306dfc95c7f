// exitwith: a known child program for the process tests.
//
//   exitwith N               exits with code N (decimal)
//   exitwith cwd FILE        writes its current folder (UTF-16) to FILE, exits with 0
//   exitwith wait EVENT N    waits (at most a minute) until the named event is set,
//                            then exits with N
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc == 2) return int(wcstoul(argv[1], nullptr, 10));
    if (argc == 3 && wcscmp(argv[1], L"cwd") == 0) {
        wchar_t dir[MAX_PATH];
        DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
        HANDLE f = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE || n == 0) return 99;
        DWORD written = 0;
        WriteFile(f, dir, n * sizeof(wchar_t), &written, nullptr);
        CloseHandle(f);
        return 0;
    }
    if (argc == 4 && wcscmp(argv[1], L"wait") == 0) {
        HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
        if (!e || WaitForSingleObject(e, 60000) != WAIT_OBJECT_0) return 98;
        return int(wcstoul(argv[3], nullptr, 10));
    }
    return 97;
}
