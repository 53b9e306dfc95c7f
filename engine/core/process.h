#pragma once
// Starting programs and waiting for them, ending processes and their times, the
// session end, and the message pump that keeps our windows painting during long
// waits (Windows).
//
// Error convention: operations return success (or a start result) and leave the
// Win32 last error set; nothing here shows a window. UTF-16 forms take String
// objects holding UTF-16.
#include <stdint.h>

#include "core/string.h"

namespace vd {

// Program start flags.
namespace StartFlags {
constexpr uint32_t kWait = 0x1; // wait and return the exit code
constexpr uint32_t kNewConsole = 0x2;
constexpr uint32_t kIdlePriority = 0x4;
constexpr uint32_t kHighPriority = 0x8; // wins over kIdlePriority
constexpr uint32_t kHidden = 0x10;
constexpr uint32_t kMaximized = 0x20;     // wins over kMinimized and kHidden
constexpr uint32_t kMinimized = 0x40;     // wins over kHidden
constexpr uint32_t kPumpMessages = 0x100; // keep our windows responsive while waiting
constexpr uint32_t kInheritHandles = 0x200;
constexpr uint32_t kProgramFolder = 0x800; // no working folder given: the program's own
} // namespace StartFlags

// Start results besides a waited-for exit code.
constexpr uint32_t kStartedNoExitCode = 0x80000001;
constexpr uint32_t kStartFailed = 0x80000000;

// `folder` empty: none (or the program's folder with kProgramFolder).
uint32_t StartProgramW(const String& commandLine, uint32_t flags, const String& folder);
// The command line and folder in the ANSI code page.
uint32_t StartProgram(const String& commandLine, uint32_t flags, const String& folder);

// The creation flags and show state a start uses (show -1: none is passed).
struct StartStyle {
    uint32_t creationFlags;
    int show;
};
StartStyle StartStyleFor(uint32_t flags);
// The folder kProgramFolder picks: the program path of the command line (the
// first word, or the quoted text) up to its last backslash, quotes removed.
String ProgramFolderOf(const String& commandLineW);

// Null `process` means the current process.
bool EndProcess(void* process, uint32_t exitCode);

// FILETIME values (100 ns units); creation and exit are since 1601 (UTC).
struct ProcessTimes {
    uint64_t creation = 0, exit = 0, kernel = 0, user = 0;
};
// Null `process` means the current process. ERROR_CALL_NOT_IMPLEMENTED where the
// system lacks GetProcessTimes.
bool GetProcessTimesOf(void* process, ProcessTimes& times);

// Dispatches up to `max` pending window messages of this thread. Once the quit
// message has been seen it is put back for the caller's own loop and nothing is
// dispatched again; the result is then false.
bool PumpPendingMessages(int max = 100);
bool QuitRequested();

// Session end kinds and options.
enum class SessionEnd {
    Shutdown = 0,
    PowerOff = 1,
    Restart = 2,
    LogOff = 3,
    Suspend = 4,
    Hibernate = 5,
    RestartApps = 6, // restart and reopen the registered applications (NT 6+)
};
constexpr uint32_t kSessionForce = 0x1;        // close applications without asking
constexpr uint32_t kSessionNoWakeEvents = 0x2; // suspend and hibernate only
// The ExitWindowsEx flags for kinds 0-3 and 6; false for the others.
bool ExitWindowsFlagsFor(int kind, uint32_t options, bool nt6OrLater, uint32_t& flags);
bool EndSession(int kind, uint32_t options, uint32_t reason);

} // namespace vd
