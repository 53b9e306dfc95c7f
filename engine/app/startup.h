#pragma once
// The process shell both roads share (Windows): the start-up steps, the command
// line, then the road it asks for.
#include <windows.h>

#include "app/commandline.h"
#include "diagnostics/crash_filter.h"

namespace vd {

// Stands in messages shown before the package is read.
extern const char kProgramTitle[];
extern const char16_t kProgramTitleW[];

// Process-wide, set once at start-up: the module every window and resource
// belongs to, and the icons every window of either road takes.
extern HINSTANCE g_instance;
extern HICON g_smallIcon;
extern HICON g_bigIcon;

// The two roads and the crash handler. The shell knows neither road: the entry
// point (main_win.cpp, the one file that sees both) hands them over. Each road
// returns when it ended normally.
struct Roads {
    void (*install)(const CommandLineOptions& options);
    void (*uninstall)(const CommandLineOptions& options);
    CrashHandler crash;
};

// The start-up steps, then the road the command line asks for, then the exit path
// with that road's exit code. Never returns.
[[noreturn]] void RunProgram(HINSTANCE instance, const Roads& roads);

} // namespace vd
