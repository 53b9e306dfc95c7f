#pragma once
// The crash report: what the filter records, what the reporter learns about the
// process and the system, and the plain text built from both (narrow, CR LF
// lines). Portable, so the text is tested on the host; the Windows side fills
// the facts in room reserved at start-up.
#include <stdint.h>

#include "core/text_buffer.h"

namespace vd {

// The x86 registers the report shows.
struct CrashRegisters {
    uint32_t flags, eax, ebx, ecx, edx, edi, esi, eip, ebp, esp;
    uint32_t cs, ds, es, fs, gs, ss;
};

// Filled by the filter from the exception, in static storage.
struct CrashRecord {
    uint32_t code = 0;
    uint32_t address = 0;
    bool accessViolation = false;
    bool write = false;           // access violations: the access was a write
    uint32_t accessedAddress = 0; // access violations: the address touched
    bool continuable = false;
    uint32_t threadId = 0;
    CrashRegisters registers = {};
};

constexpr uint32_t kCodeAccessViolation = 0xC0000005u;
constexpr uint32_t kCodeBreakpoint = 0x80000003u;
constexpr uint32_t kCodeSingleStep = 0x80000004u;
constexpr uint32_t kCodeNoncontinuable = 0xC0000025u;
constexpr uint32_t kCodeStackOverflow = 0xC00000FDu;
constexpr uint32_t kCodeCxxException = 0xE06D7363u; // thrown by the C++ runtime

// The text for an exception code; "" for a code we do not know.
const char* CrashCodeText(uint32_t code);
// The codes that take their normal course without a report (breakpoints, single
// steps, noncontinuable and C++ exceptions).
bool CrashCodePassedOn(uint32_t code);

struct ProcessModule {
    char path[260]; // full path, ANSI code page
    char name[64];
    uint32_t base;
    uint32_t size;
};

// Orders modules by base address.
void SortModules(ProcessModule* modules, int32_t count);

// "97" .. "2016" for a major version of Word; "" for others.
const char* OfficeEditionName(int major);

// Everything the report says beyond the record. Texts may be empty, never null.
struct CrashFacts {
    const char* product = "";
    uint32_t mainThreadId = 0;
    bool haveTimes = false;
    int64_t runSeconds = 0, kernelMs = 0, userMs = 0;
    const char* os = "";
    const char* ieVersion = "";
    int officeMajor = 0; // 0: Word is not registered
    const char* language = "";
    uint32_t locale = 0;
    uint32_t codePage = 0;
    bool outOfMemoryEarlier = false;
    const ProcessModule* modules = nullptr; // sorted by base address
    int32_t moduleCount = 0;
    const char* callStack = "";
};

void BuildCrashReport(const CrashRecord& record, const CrashFacts& facts, TextBuffer& out);

// The module list lines: base, last byte and path, one module a line.
void AppendModuleLines(const ProcessModule* modules, int32_t count, TextBuffer& out);
// The module holding `address`, or null.
const ProcessModule* ModuleAt(const ProcessModule* modules, int32_t count, uint32_t address);

// One line of the call stack: frame, instruction, upper-cased module name and,
// when there is one, the symbol.
void AppendStackLine(TextBuffer& out, uint32_t frame, uint32_t instruction, const char* module,
                     const char* symbol);

// What "Inform Us" sends, built from the report and what the user typed.
struct CrashMessage {
    const char* headerLine = "";  // the vendor's internal header line
    const char* programFile = ""; // the running executable's file name
    const char* email = "";
    const char* comments = "";
};
void BuildCrashSubject(const CrashMessage& m, TextBuffer& out);
void BuildCrashHeaders(const CrashMessage& m, TextBuffer& out);
void BuildCrashBody(const char* report, const CrashMessage& m, TextBuffer& out);

} // namespace vd
