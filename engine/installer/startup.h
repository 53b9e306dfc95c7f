#pragma once
// The process-wide state set up at start-up, and the start-up itself (Windows).
#include <windows.h>

#include "installer/commandline.h"

namespace vd {

// Stands in messages shown before the package is read.
extern const char kProgramTitle[];
extern const char16_t kProgramTitleW[];

// Filled once by the parse, read for the whole run.
extern CommandLineOptions g_options;
extern HINSTANCE g_instance;
// The installer's windows take these as their small and big icons.
extern HICON g_smallIcon;
extern HICON g_bigIcon;

// The start-up steps, then the road the command line asks for. Never returns.
[[noreturn]] void RunInstaller(HINSTANCE instance);

// The program's own path and its file name without the folder.
String OwnProgramPath();
String OwnProgramFileName();

} // namespace vd
