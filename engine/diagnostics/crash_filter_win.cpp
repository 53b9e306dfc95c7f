/*
 * Turns an unhandled exception into a call of the crash handler on a thread that has been waiting
 * since installation. CrashFilter sorts out what to pass on, copies the details into g_record and
 * signals g_crashed. ReporterThread runs the handler, leaves its answer in g_result and signals
 * g_reported, on which the filter returns its verdict. The two events order the access to the
 * shared record and room, so these need no lock. The room, events and thread are all set up by
 * InstallCrashReporter, before anything has gone wrong.
 */
#include "diagnostics/crash_filter.h"

#include <windows.h>

#include "core/threads.h"

namespace vd {

namespace {

constexpr int32_t kReportSize = 96 * 1024;
constexpr int32_t kStackSize = 16 * 1024;
constexpr int32_t kModules = 384;
constexpr int32_t kScratchSize = 256 * 1024;
constexpr SIZE_T kReporterStack = 512 * 1024;

CrashHandler g_handler = nullptr;
CrashRoom g_room = {};
CrashRecord g_record;
volatile LONG g_running = 0;
volatile LONG g_result = 0;
HANDLE g_crashed = nullptr;  // set by the filter
HANDLE g_reported = nullptr; // set by the reporter thread

// The initialiser is positional: it must follow the field order of CrashRegisters, which
// AppendRegisters relies on for its names.
CrashRegisters RegistersOf(const CONTEXT& c) {
    return {c.EFlags, c.Eax, c.Ebx,   c.Ecx,   c.Edx,   c.Edi,   c.Esi,   c.Eip,
            c.Ebp,    c.Esp, c.SegCs, c.SegDs, c.SegEs, c.SegFs, c.SegGs, c.SegSs};
}

DWORD WINAPI ReporterThread(void*) {
    WaitForSingleObject(g_crashed, INFINITE);
    // The answer is stored before g_reported is signalled, so RunHandler never reads it early.
    InterlockedExchange(&g_result, g_handler(g_record) ? 1 : 0);
    SetEvent(g_reported);
    return 0;
}

// Must run on the faulting thread, because the thread ID is taken from the caller.
void FillRecord(const EXCEPTION_POINTERS& info) {
    const EXCEPTION_RECORD& e = *info.ExceptionRecord;
    g_record.code = e.ExceptionCode;
    g_record.address = uint32_t(uintptr_t(e.ExceptionAddress));
    g_record.continuable = (e.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
    g_record.accessViolation = e.ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
    if (g_record.accessViolation && e.NumberParameters >= 2) {
        g_record.write = e.ExceptionInformation[0] != 0;
        g_record.accessedAddress = uint32_t(e.ExceptionInformation[1]);
    }
    g_record.threadId = GetCurrentThreadId();
    if (info.ContextRecord) g_record.registers = RegistersOf(*info.ContextRecord);
}

// Runs the handler on the reporter thread, whose stack is intact even when this
// one overflowed: here the filter needs only a few hundred bytes.
bool RunHandler() {
    HANDLE self = nullptr;
    // GetCurrentThread yields a pseudo handle that means whichever thread uses it; the reporter
    // thread needs a real one to reach this thread.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    g_room.faultingThread = self;
    SetEvent(g_crashed);
    WaitForSingleObject(g_reported, INFINITE);
    return g_result != 0;
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
    if (!info || !info->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
    if (CrashCodePassedOn(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    if (IsWorkerThread()) return EXCEPTION_EXECUTE_HANDLER;
    if (!g_handler || !g_reported) return EXCEPTION_CONTINUE_SEARCH;
    // The exchange returns the old value, so only one thread gets through. A fault inside the
    // handler is turned away here too; otherwise the reporter thread would wait for an event that
    // only it can set.
    if (InterlockedExchange(&g_running, 1)) return EXCEPTION_CONTINUE_SEARCH;
    FillRecord(*info);
    bool handled = RunHandler();
    InterlockedExchange(&g_running, 0);
    return handled ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

bool ReserveRoom() {
    SIZE_T total = kReportSize + kStackSize + kScratchSize + kModules * sizeof(ProcessModule);
    // Committed now, backed by pages only once touched.
    char* p =
        static_cast<char*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!p) return false;
    g_room.report = p;
    g_room.reportSize = kReportSize;
    // p is advanced before it is stored: the stack text starts at 96 KB, the scratch area at 112
    // KB and the modules at 368 KB, an offset that keeps their array aligned.
    g_room.stack = p += kReportSize;
    g_room.stackSize = kStackSize;
    g_room.scratch = p += kStackSize;
    g_room.scratchSize = kScratchSize;
    g_room.modules = reinterpret_cast<ProcessModule*>(p + kScratchSize);
    g_room.moduleCapacity = kModules;
    return true;
}

} // namespace

const CrashRoom& TheCrashRoom() {
    return g_room;
}

void InstallCrashReporter(CrashHandler handler) {
    SetUnhandledExceptionFilter(&CrashFilter);
    if (g_reported || !ReserveRoom()) return;
    // The calling thread is recorded as the main one, so installation belongs on that thread.
    g_room.mainThreadId = GetCurrentThreadId();
    g_crashed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE reported = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = g_crashed && reported
                        ? CreateThread(nullptr, kReporterStack, &ReporterThread, nullptr,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                        : nullptr;
    if (!thread) return;
    CloseHandle(thread);
    // Published last: until both are set, CrashFilter passes exceptions on, as it also does when
    // the thread or an event could not be created.
    g_handler = handler;
    g_reported = reported;
}

} // namespace vd
