// The crash report's text. Built in a TextBuffer, never on the heap.
#include "diagnostics/crash_report.h"

#include <string.h>

#include "core/units.h"

namespace vd {
namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

const CodeText kCodeTexts[] = {
    {0xC0000005, "Illegal memory access."},
    {0xC000008C, "Array element is out of bounds."},
    {0x80000003, "Breakpoint encountered."},
    {0x80000002, "Misaligned memory access."},
    {0xC000008D, "One of the operands in a floating-point operation is denormal (too small to "
                 "represent)."},
    {0xC000008E, "Floating-point division by zero."},
    {0xC000008F, "Floating-point operation cannot be represented exactly as a decimal fraction."},
    {0xC0000090, "Invalid floating point operation."},
    {0xC0000091, "The exponent of a floating-point operation is greater than the magnitude "
                 "allowed by the corresponding type."},
    {0xC0000092, "The stack overflowed or underflowed as the result of a floating-point "
                 "operation."},
    {0xC0000093, "The exponent of a floating-point operation is less than the magnitude allowed "
                 "by the corresponding type."},
    {0xC000001D, "Invalid instruction executed."},
    {0xC0000006, "Failed to load page into physical memory."},
    {0xC0000094, "Integer divide by zero."},
    {0xC0000095, "Integer overflow."},
    {0xC0000026, "An exception handler returned an invalid disposition."},
    {0xC0000025, "Cannot continue after a noncontinuable exception occurred."},
    {0xC0000096, "Attempt to execute a privileged instruction."},
    {0x80000004, "Single step."},
    {0xC00000FD, "Stack overflow."},
    {0xC000013A, "Ctrl+C pressed."},
    {0x80000001, "Memory Allocated as PAGE_GUARD by VirtualAlloc() was accessed."},
    {0xC0000017, "Called by HeapAlloc() if you specify HEAP_GENERATE_EXCEPTIONS and there is no "
                 "memory or heap corruption."},
    {0xC015000F, "The activation context being deactivated is not the most recently activated "
                 "one."},
    {0xE06D7363, "A C++ exception was thrown and not caught."},
};

} // namespace

// An unlisted code gives an empty text, never null, so the caller can format it directly.
const char* CrashCodeText(uint32_t code) {
    for (const CodeText& c : kCodeTexts)
        if (c.code == code) return c.text;
    return "";
}

bool CrashCodePassedOn(uint32_t code) {
    return code == kCodeBreakpoint || code == kCodeSingleStep || code == kCodeNoncontinuable ||
           code == kCodeCxxException;
}

// Orders the modules by rising base address. Bases 3, 1, 2 become 1, 3, 2 and then 1, 2, 3; the
// strict comparison leaves equal bases in their order.
void SortModules(ProcessModule* modules, int32_t count) {
    // Insertion sort in place: few modules, and no memory to spare.
    for (int32_t i = 1; i < count; i++) {
        for (int32_t k = i; k > 0 && modules[k - 1].base > modules[k].base; k--) {
            // One whole record on the stack is the only extra memory the sort takes.
            ProcessModule t;
            memcpy(&t, &modules[k], sizeof t);
            memcpy(&modules[k], &modules[k - 1], sizeof t);
            memcpy(&modules[k - 1], &t, sizeof t);
        }
    }
}

// Takes the major version number, which is not the edition: 12 gives "2007". Numbers without an
// entry, such as 13, give an empty text, and the report then shows empty brackets.
const char* OfficeEditionName(int major) {
    switch (major) {
    case 7:
        return "97";
    case 8:
        return "98";
    case 9:
        return "2000";
    case 10:
        return "XP";
    case 11:
        return "2003";
    case 12:
        return "2007";
    case 14:
        return "2010";
    case 15:
        return "2013";
    case 16:
        return "2016";
    default:
        return "";
    }
}

// Returns the first module that holds the address, or null; the list need not be sorted. The
// pointer refers into the caller's array.
const ProcessModule* ModuleAt(const ProcessModule* modules, int32_t count, uint32_t address) {
    for (int32_t i = 0; i < count; i++)
        if (address >= modules[i].base && address - modules[i].base < modules[i].size)
            return &modules[i];
    return nullptr;
}

void AppendModuleLines(const ProcessModule* modules, int32_t count, TextBuffer& out) {
    for (int32_t i = 0; i < count; i++) {
        const ProcessModule& m = modules[i];
        // The second column is the last address inside the module: base 00400000 and size 00020000
        // (hex) print as 00400000 0041FFFF.
        out.Format("%08X %08X %s\r\n", m.base, m.base + m.size - 1, m.path);
    }
}

// Module and symbol may both be null. The module name is put in capitals, so "kernel32.dll" prints
// as "KERNEL32.DLL", while the symbol keeps its case.
void AppendStackLine(TextBuffer& out, uint32_t frame, uint32_t instruction, const char* module,
                     const char* symbol) {
    out.Format("%08X %08X ", frame, instruction);
    // Only a to z are changed, by plain arithmetic, so the result does not depend on the locale.
    for (const char* p = module ? module : ""; *p; p++)
        out.Format("%c", *p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    if (symbol && *symbol) out.Format(" %s", symbol);
    out.Append("\r\n");
}

namespace {

// The registers in the order of CrashRegisters after the flags, three letters each.
void AppendRegisters(const CrashRegisters& r, TextBuffer& out) {
    // The memcpy below reads the structure as a plain array, which holds only while it is exactly
    // sixteen 32-bit values.
    static_assert(sizeof(CrashRegisters) == 16 * sizeof(uint32_t), "sixteen registers");
    // Each name takes three characters, so the two-letter segment registers carry a leading space.
    // Entry 9 starts at offset 27, reads " CS" and goes with values[10], because values[0] holds
    // the flags.
    const char kNames[] = "EAXEBXECXEDXEDIESIEIPEBPESP CS DS ES FS GS SS";
    uint32_t values[16];
    memcpy(values, &r, sizeof values);
    out.Format("\r\nCPU Registers:\r\nFlags: %08X", values[0]);
    for (int i = 0; i < 15; i++)
        out.Format("\r\n  %.3s: %08X", kNames + 3 * i, values[i + 1]);
}

void AppendSystem(const CrashFacts& f, TextBuffer& out) {
    out.Format("OS: %s\r\nIE: %s\r\n", f.os, f.ieVersion);
    // A major version of 0 or less leaves the Office line out.
    if (f.officeMajor > 0)
        out.Format("Office: %d (%s)\r\n", f.officeMajor, OfficeEditionName(f.officeMajor));
    out.Format("Language: %s\r\nLocale: 0x%X  Codepage: %u\r\n", f.language, f.locale, f.codePage);
    if (f.outOfMemoryEarlier) out.Append("A previous out-of-memory condition occurred.\r\n");
}

} // namespace

// Writes the sections from the most specific to the most general: the exception, the place, the
// process, the system, the registers, the modules and the call stack. The texts in f are formatted
// without a null check, so they must be set; the optional parts depend on moduleCount, haveTimes,
// officeMajor and the access violation flag.
void BuildCrashReport(const CrashRecord& r, const CrashFacts& f, TextBuffer& out) {
    out.Format("Exception: %s\r\n\r\nProduct: %s \r\n", CrashCodeText(r.code), f.product);
    out.Format("Exception code: %08X\r\nAddress: %08X\r\n", r.code, r.address);
    for (int32_t i = 0; i < f.moduleCount; i++) {
        const ProcessModule& m = f.modules[i];
        // The same wrap-proof range test as in ModuleAt, but without stopping at the first hit.
        if (r.address >= m.base && r.address - m.base < m.size)
            out.Format("Module: %s\r\n", m.name);
    }
    if (r.accessViolation)
        out.Format("Read/write: %s\r\nMemory address: %08X\r\n", r.write ? "write" : "read",
                   r.accessedAddress);
    out.Format("Thread ID: %u  Main Thread: %u\r\n", r.threadId, f.mainThreadId);
    // Run time comes in whole seconds while kernel and user time come in milliseconds, hence the
    // two different helpers.
    if (f.haveTimes) {
        out.Append("Process/kernel/user time: ");
        AppendDurationSeconds(out, f.runSeconds);
        out.Append(" / ");
        AppendDurationMs(out, f.kernelMs);
        out.Append(" / ");
        AppendDurationMs(out, f.userMs);
        out.Append("\r\n");
    }
    AppendSystem(f, out);
    AppendRegisters(r.registers, out);
    if (f.moduleCount > 0) {
        out.Append("\r\n\r\nModules:\r\n");
        AppendModuleLines(f.modules, f.moduleCount, out);
    }
    out.Append("\r\nCall Stack:\r\n");
    // The call stack arrives as finished text and is appended as it stands, so percent signs in
    // symbol names are not taken for format codes.
    out.Append(f.callStack);
}

void BuildCrashSubject(const CrashMessage& m, TextBuffer& out) {
    out.Format("Exception - Installer 33.0.1: %s", m.programFile);
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Trims the configured header line at both ends and adds exactly one line end, so " X-A: 1\r\n"
// becomes "X-A: 1\r\n". A blank setting adds nothing, which avoids an empty line in the header
// block. The strings in m may be empty but not null.
void BuildCrashHeaders(const CrashMessage& m, TextBuffer& out) {
    const char* begin = m.headerLine;
    const char* end = begin + strlen(begin);
    while (begin < end && IsBlank(*begin))
        begin++;
    while (end > begin && IsBlank(end[-1]))
        end--;
    if (end > begin) {
        // The length is passed because the trimmed part is not zero-terminated at end.
        out.Append(begin, int32_t(end - begin));
        out.Append("\r\n");
    }
    if (*m.email) out.Format("X-Exception-Email: %s\r\nReply-To: %s\r\n", m.email, m.email);
}

// The report comes first, then the address and the comments, each left out with its label when
// empty. Both user texts must be non-null, since their first character is read.
void BuildCrashBody(const char* report, const CrashMessage& m, TextBuffer& out) {
    out.Append(report);
    if (*m.email) out.Format("\r\nEmail: %s\r\n", m.email);
    if (*m.comments) {
        out.Append("\r\nComments:\r\n");
        out.Append(m.comments);
    }
}

} // namespace vd
