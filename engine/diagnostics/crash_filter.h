#pragma once
// The process's unhandled-exception filter (Windows). It records the exception
// in static storage and hands it to the crash handler, which runs on a thread
// of its own started at installation (with its own stack, so a stack overflow
// can still be reported). Breakpoints, single steps, noncontinuable and C++
// exceptions take their normal course; faults on the core's worker threads are
// left to the thread's own handler; a fault while the handler runs is passed on.
#include "diagnostics/crash_report.h"

namespace vd {

// True: the exception was handled (the process then ends); false: pass it on.
using CrashHandler = bool (*)(const CrashRecord& record);

// Remembers the handler, reserves the reporter's memory and thread and installs
// the filter. Without the thread or the memory the filter only passes
// exceptions on.
void InstallCrashReporter(CrashHandler handler);

// The reporter's reserved room, valid inside the handler.
struct CrashRoom {
    char* report;
    int32_t reportSize;
    char* stack;
    int32_t stackSize;
    ProcessModule* modules;
    int32_t moduleCapacity;
    char* scratch; // the message and its form post
    int32_t scratchSize;
    void* faultingThread; // a handle of the thread that faulted
    uint32_t mainThreadId;
};
const CrashRoom& TheCrashRoom();

} // namespace vd
