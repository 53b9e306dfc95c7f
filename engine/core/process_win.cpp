/*
 * Starts programs, waits for them while optionally serving this thread's windows, ends processes
 * and reads their times. StartProgram converts its text and hands over to StartProgramW, which
 * settles the working folder and show state before creating the process. A pumping wait alternates
 * with PumpPendingMessages, whose quit flag is what QuitRequested reports.
 */
#include "core/process.h"

#include <windows.h>

#include "core/dynfunc.h"
#include "core/file.h"
#include "core/process_handle.h"
#include "core/win.h"

namespace vd {

namespace {

// Set when the pump meets WM_QUIT and not cleared afterwards, so the reposted message is not taken
// off the queue again here.
bool g_quit = false;

// Pumping splits the wait into slices of 75 ms with up to 100 messages between them. After a quit
// message the pump returns at once, but the wait still lasts until the process ends.
DWORD WaitForProcess(HANDLE process, bool pump) {
    if (!pump) return WaitForSingleObject(process, INFINITE);
    for (;;) {
        DWORD r = WaitForSingleObject(process, 75);
        if (r != WAIT_TIMEOUT) return r;
        PumpPendingMessages(100);
    }
}

} // namespace

bool QuitRequested() {
    return g_quit;
}

bool PumpPendingMessages(int max) {
    if (g_quit) return false;
    MSG msg;
    for (int i = 0; i < max && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); i++) {
        if (msg.message == WM_QUIT) {
            // The caller's own loop must still see it.
            g_quit = true;
            PostQuitMessage(int(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

StartStyle StartStyleFor(uint32_t flags) {
    StartStyle s{NORMAL_PRIORITY_CLASS, -1};
    if (flags & StartFlags::kNewConsole) s.creationFlags |= CREATE_NEW_CONSOLE;
    if (flags & StartFlags::kHighPriority)
        s.creationFlags |= HIGH_PRIORITY_CLASS;
    else if (flags & StartFlags::kIdlePriority)
        s.creationFlags |= IDLE_PRIORITY_CLASS;
    if (flags & StartFlags::kMaximized)
        s.show = SW_SHOWMAXIMIZED;
    else if (flags & StartFlags::kMinimized)
        s.show = SW_MINIMIZE;
    else if (flags & StartFlags::kHidden)
        s.show = SW_HIDE;
    return s;
}

// For "C:\Tools\a b.exe" /x the closing quote is at 17, so 16 characters from index 1 are the
// program, and the cut at its backslash (index 8) leaves C:\Tools. Without a closing quote the
// rest of the line is taken. A bare program name gives an empty string.
String ProgramFolderOf(const String& commandLineW) {
    String cmd(commandLineW);
    cmd.TrimLeftW();
    String program;
    if (cmd.GetW(0) == '"') {
        int32_t close = cmd.FindCharW(u'"', 1);
        program = cmd.SubW(1, close < 0 ? String::kMeasure : close - 1);
    } else {
        int32_t space = cmd.FindAnyW(u" \t");
        program = cmd.SubW(0, space < 0 ? String::kMeasure : space);
    }
    program.ReplaceAllW(u"\"", u"");
    int32_t slash = program.FindLastCharW(u'\\');
    if (slash < 0) return String();
    // "C:\prog.exe" lives in the root "C:\", not in "C:".
    if (slash == 2 && program.GetW(1) == ':') slash++;
    return program.SubW(0, slash);
}

uint32_t StartProgramW(const String& commandLine, uint32_t flags, const String& folder) {
    if (commandLine.IsEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kStartFailed;
    }
    String dir(folder);
    if (dir.IsEmpty() && (flags & StartFlags::kProgramFolder)) {
        String own = ProgramFolderOf(commandLine);
        // CreateProcessW fails on a working folder that does not exist, so a derived folder is
        // dropped unless it is there. A folder given by the caller is passed on unchecked.
        if (!own.IsEmpty() && FolderExists(own.WStr())) dir.Swap(own);
    }
    StartStyle style = StartStyleFor(flags);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // SW_HIDE is 0, so zero must count as a show state; only the negative default means none.
    if (style.show >= 0) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = WORD(style.show);
    }
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets its own copy.
    String cmd(commandLine);
    if (!CreateProcessW(nullptr, W(cmd.DataW()), nullptr, nullptr,
                        (flags & StartFlags::kInheritHandles) ? TRUE : FALSE, style.creationFlags,
                        nullptr, dir.IsEmpty() ? nullptr : W(dir.WStr()), &si, &pi)) {
        return kStartFailed;
    }
    // Both handles are closed on each return below; closing them does not end the started program.
    KernelHandle process(pi.hProcess), thread(pi.hThread);
    if (!(flags & StartFlags::kWait)) return kStartedNoExitCode;
    WaitForProcess(process.Get(), (flags & StartFlags::kPumpMessages) != 0);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) return kStartedNoExitCode;
    return code;
}

uint32_t StartProgram(const String& commandLine, uint32_t flags, const String& folder) {
    return StartProgramW(Utf16FromAnsi(commandLine.CStr(), commandLine.Length()), flags,
                         Utf16FromAnsi(folder.CStr(), folder.Length()));
}

bool EndProcess(void* process, uint32_t exitCode) {
    return TerminateProcess(process ? HANDLE(process) : GetCurrentProcess(), exitCode) != 0;
}

bool GetProcessTimesOf(void* process, ProcessTimes& times) {
    using Fn = BOOL WINAPI(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);
    Fn* fn = SystemFunction<Fn>("kernel32.dll", "GetProcessTimes");
    if (!fn) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    FILETIME t[4];
    if (!fn(process ? HANDLE(process) : GetCurrentProcess(), &t[0], &t[1], &t[2], &t[3]))
        return false;
    // The order must match the arguments of the call above. Each high half is widened before the
    // shift: high 1 and low 2 give 0x100000002.
    uint64_t* out[4] = {&times.creation, &times.exit, &times.kernel, &times.user};
    for (int i = 0; i < 4; i++)
        *out[i] = (uint64_t(t[i].dwHighDateTime) << 32) | t[i].dwLowDateTime;
    return true;
}

} // namespace vd
