#pragma once
// The crash reporter's standard handling (Windows): the report, the program's
// own use of it, the "Illegal Operation" dialog and the report sent to the
// vendor's form. The program's part is handed in, so this layer knows nothing
// of installing.
#include "diagnostics/crash_filter.h"

namespace vd {

// The program's part, run with the finished report before the dialog (the
// installer adds it to InstallErrors and writes Install.LOG). A crash inside
// it only ends that part.
using CrashReportHandOff = void (*)(const char* report);

// Reads what the report says about the system now, while the process is sound.
void PrepareCrashReport();

// Builds the report into the reserved room; the text is valid until the process ends.
const char* BuildCrashReportNow(const CrashRecord& record);

// Report, hand-off, dialog, and the report sent after "Inform Us". True after
// "Inform Us", false after "Exit".
bool ReportCrash(const CrashRecord& record, CrashReportHandOff handOff);

// Modules of this process (tool help, else psapi), sorted by base address, into
// `out`; the count, 0 when neither source is there.
int32_t ListProcessModules(ProcessModule* out, int32_t capacity);
// The call stack from the faulting context, through DBGHELP.DLL; nothing
// without it.
void WalkCallStack(const CrashRecord& record, void* thread, const ProcessModule* modules,
                   int32_t count, TextBuffer& out);

// The time "Inform Us" waits for the form post.
constexpr uint32_t kCrashPostTimeoutMs = 5000;

} // namespace vd
