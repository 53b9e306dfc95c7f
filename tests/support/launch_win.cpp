// launch: starts a Windows program with an exact command line, for the test harness.
//
//   launch --cmdline-hex HEX [--app-hex HEX] [--cwd-hex HEX]
//
// Wine rebuilds a Windows command line from its Unix arguments with its own quoting, so
// a line such as  /d:"C:\Program Files\X" /a  cannot be handed through it unchanged; here
// it travels as UTF-8 in hex and reaches CreateProcessW byte for byte.
// Prints {"pid":N} as soon as the program runs (the UI driver needs the Windows process
// id), then waits, prints {"exit":CODE} and ends with the program's exit code.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Print(const std::string& s) {
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &done,
              nullptr);
    FlushFileBuffers(GetStdHandle(STD_OUTPUT_HANDLE));
}

int Fail(const char* what) {
    char buf[160];
    snprintf(buf, sizeof buf, "launch: %s (error %lu)\n", what, GetLastError());
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), buf, static_cast<DWORD>(strlen(buf)), &done, nullptr);
    return 125;
}

bool FromHexUtf8(const wchar_t* hex, std::wstring* out) {
    std::string bytes;
    for (size_t i = 0; hex[i]; i += 2) {
        auto nibble = [](wchar_t c) -> int {
            if (c >= L'0' && c <= L'9') return c - L'0';
            if (c >= L'a' && c <= L'f') return c - L'a' + 10;
            if (c >= L'A' && c <= L'F') return c - L'A' + 10;
            return -1;
        };
        int hi = nibble(hex[i]), lo = hex[i + 1] ? nibble(hex[i + 1]) : -1;
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                static_cast<int>(bytes.size()), nullptr, 0);
    if (n == 0 && !bytes.empty()) return false;
    out->assign(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out->data(), n);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring cmdline, app, cwd;
    bool haveCmdline = false, haveApp = false, haveCwd = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring name = argv[i];
        std::wstring* target = name == L"--cmdline-hex" ? &cmdline
                               : name == L"--app-hex"   ? &app
                               : name == L"--cwd-hex"   ? &cwd
                                                        : nullptr;
        if (!target || !FromHexUtf8(argv[i + 1], target)) return Fail("bad arguments");
        (target == &cmdline ? haveCmdline : target == &app ? haveApp : haveCwd) = true;
    }
    if (!haveCmdline || argc % 2 == 0)
        return Fail("usage: launch --cmdline-hex HEX [--app-hex HEX] [--cwd-hex HEX]");

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::wstring buffer = cmdline + L'\0';
    if (!CreateProcessW(haveApp ? app.c_str() : nullptr, buffer.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, haveCwd ? cwd.c_str() : nullptr, &si, &pi))
        return Fail("CreateProcess failed");
    CloseHandle(pi.hThread);
    Print("{\"pid\":" + std::to_string(pi.dwProcessId) + "}\n");

    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    Print("{\"exit\":" + std::to_string(code) + "}\n");
    return static_cast<int>(code);
}
