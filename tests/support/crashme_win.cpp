// crashme: a program that faults on purpose, with the engine's crash reporter
// installed as the installer installs it (nothing in the engine crashes on request).
//
//   crashme FAULT [REPORT]    FAULT: write0, nullcall, overflow, divzero. The report the
//                             handler hands on is written to REPORT; exits with 3 after
//                             "Inform Us", 4 after "Exit"
//   crashme passon KIND       KIND: cxx, breakpoint. Exits with 20 when the filter passed
//                             the exception on, 21 when it took it
//   crashme worker            a fault in a block worker's job: exits with 5 when the
//                             waiter learnt of it, 6 when not
//   crashme clipboard FILE    writes the clipboard's text to FILE
#include <windows.h>

#include <cwchar>

#include "core/fatal.h"
#include "diagnostics/crash_reporter.h"
#include "package/block_workers.h"

namespace {

wchar_t g_reportPath[MAX_PATH];

bool WriteFileBytes(const wchar_t* path, const void* bytes, DWORD size) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(f, bytes, size, &written, nullptr);
    CloseHandle(f);
    return written == size;
}

void HandOff(const char* report) {
    if (g_reportPath[0]) WriteFileBytes(g_reportPath, report, DWORD(strlen(report)));
}

bool Handler(const vd::CrashRecord& record) {
    bool informed = vd::ReportCrash(record, &HandOff);
    TerminateProcess(GetCurrentProcess(), informed ? 3 : 4);
    return informed;
}

__attribute__((noinline)) int Recurse(int depth) {
    volatile char room[1024];
    room[0] = char(depth);
    return Recurse(depth + 1) + room[0];
}

int Fault(const wchar_t* kind) {
    if (wcscmp(kind, L"write0") == 0) *static_cast<volatile int*>(nullptr) = 1;
    if (wcscmp(kind, L"nullcall") == 0) {
        void (*volatile fn)() = nullptr;
        fn();
    }
    if (wcscmp(kind, L"overflow") == 0) return Recurse(0);
    if (wcscmp(kind, L"divzero") == 0) {
        // Both volatile: with a constant dividend the compiler needs no division.
        volatile int zero = 0, seven = 7;
        return seven / zero;
    }
    return 97;
}

LPTOP_LEVEL_EXCEPTION_FILTER g_reporterFilter;

LONG WINAPI Watch(EXCEPTION_POINTERS* info) {
    LONG r = g_reporterFilter(info);
    TerminateProcess(GetCurrentProcess(), r == EXCEPTION_CONTINUE_SEARCH ? 20 : 21);
    return r;
}

int PassOn(const wchar_t* kind) {
    g_reporterFilter = SetUnhandledExceptionFilter(&Watch);
    if (wcscmp(kind, L"cxx") == 0) RaiseException(0xE06D7363, 0, 0, nullptr);
    if (wcscmp(kind, L"breakpoint") == 0) DebugBreak();
    return 97;
}

int WorkerFault() {
    vd::BlockWorkers workers;
    auto job = [](void*, int32_t) { *static_cast<volatile int*>(nullptr) = 1; };
    if (!workers.Start(1, 1, job, nullptr)) return 98;
    workers.Submit(0);
    workers.Wait(0);
    return workers.Faulted(0) ? 5 : 6;
}

int Clipboard(const wchar_t* path) {
    if (!OpenClipboard(nullptr)) return 98;
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    bool ok = text && WriteFileBytes(path, text, DWORD(strlen(text)));
    if (text) GlobalUnlock(data);
    CloseClipboard();
    return ok ? 0 : 99;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && wcscmp(argv[1], L"clipboard") == 0) return Clipboard(argv[2]);
    vd::InitCore();
    vd::SetAppName("Veldrane Setup");
    vd::InstallCrashReporter(&Handler);
    vd::PrepareCrashReport();
    if (argc == 2 && wcscmp(argv[1], L"worker") == 0) return WorkerFault();
    if (argc == 3 && wcscmp(argv[1], L"passon") == 0) return PassOn(argv[2]);
    if (argc >= 2) {
        if (argc >= 3) wcsncpy(g_reportPath, argv[2], MAX_PATH - 1);
        return Fault(argv[1]);
    }
    return 97;
}
