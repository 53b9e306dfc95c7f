// What the report says about the process and the system, gathered without the
// heap: the system's facts are read at start-up, the rest into reserved room.
#include "diagnostics/crash_reporter.h"

#include <windows.h>
#include <dbghelp.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <string.h>

#include "core/alloc.h"
#include "core/dynfunc.h"
#include "core/fatal.h"
#include "core/osinfo.h"
#include "core/process.h"
#include "core/process_guard.h"

namespace vd {
namespace {

// Fills the crash report with facts from two moments. PrepareCrashReport reads the slow-changing
// system facts into the static g_system while the process is healthy; BuildCrashReportNow, after a
// crash, adds process times, modules and call stack. The module list has to come before the stack
// walk, which looks up each frame's module in it. Stack and report text go into buffers taken from
// TheCrashRoom. Missing system functions shorten the report instead of stopping it.
struct SystemFacts {
    char os[128];
    char ie[64];
    char language[64];
    int officeMajor;
    uint32_t locale;
    uint32_t codePage;
};
// Static, so all texts are empty and all numbers zero until PrepareCrashReport runs. The facts
// point straight into it, so it must outlive the report.
SystemFacts g_system;

// Cuts text that is too long and terminates it in every case: a 64-byte field keeps at most 63
// characters. `size` must be at least 1, since `size - 1` would wrap at 0, and `from` must not be
// null.
void CopyText(char* to, size_t size, const char* from) {
    size_t n = strlen(from);
    if (n >= size) n = size - 1;
    memcpy(to, from, n);
    to[n] = 0;
}

// On each failure `out` is left as an empty string, so callers may ignore the result and still
// print the buffer. Only REG_SZ is accepted; an expandable or numeric value counts as a failure.
bool ReadRegistryText(HKEY root, const char* key, const char* value, char* out, DWORD size) {
    HKEY h;
    out[0] = 0;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    // One byte is held back for the terminator, because the registry may return a string stored
    // without one. A value longer than that fails the query and reads as empty.
    DWORD type = 0, n = size - 1;
    LONG r = RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &n);
    RegCloseKey(h);
    // A failed query can leave partial data in `out`, so it is cleared again here.
    if (r != ERROR_SUCCESS || type != REG_SZ) return out[0] = 0, false;
    out[n < size ? n : size - 1] = 0;
    return true;
}

// The major version after the last "." of Word.Application's CurVer ("Word.Application.16").
int OfficeMajor() {
    char curVer[64];
    if (!ReadRegistryText(HKEY_CLASSES_ROOT, "Word.Application\\CurVer", nullptr, curVer,
                          sizeof curVer))
        return 0;
    // For "Word.Application.16" the loop starts after the last dot and goes 1, then 16. Without a
    // dot it starts at the first character, and a text that doesn't begin with a digit gives 0,
    // which the report takes as Word not registered.
    const char* dot = strrchr(curVer, '.');
    int major = 0;
    for (const char* p = dot ? dot + 1 : curVer; *p >= '0' && *p <= '9'; p++)
        major = major * 10 + (*p - '0');
    return major;
}

// When the times can't be read, haveTimes stays false and the other fields keep their zeros.
void ReadProcessTimes(CrashFacts& f) {
    ProcessTimes t;
    if (!GetProcessTimesOf(nullptr, t)) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The cast must come before the shift: shifting a 32-bit value by 32 is undefined.
    uint64_t nowTicks = uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    f.haveTimes = true;
    // System times count in units of 100 ns, so 10,000,000 make a second and 10,000 a millisecond;
    // 25,000 kernel ticks become 2 ms, as the division drops the rest.
    f.runSeconds = int64_t((nowTicks - t.creation) / 10000000);
    f.kernelMs = int64_t(t.kernel / 10000);
    f.userMs = int64_t(t.user / 10000);
}

// Doesn't check for room: both callers test `n < capacity` before the call.
void AddModule(ProcessModule* out, int32_t& n, const char* path, const char* name, uintptr_t base,
               uint32_t size) {
    ProcessModule& m = out[n++];
    CopyText(m.path, sizeof m.path, path);
    CopyText(m.name, sizeof m.name, name);
    m.base = uint32_t(base);
    m.size = size;
}

// Returns -1 when the functions don't exist, which sends ListProcessModules on to psapi. A
// snapshot that fails returns 0 instead and ends the search with an empty list.
int32_t ModulesFromToolHelp(ProcessModule* out, int32_t capacity) {
    using Snapshot = decltype(CreateToolhelp32Snapshot);
    // The narrow entry points: paths in the ANSI code page, like the rest of the report.
    using Walk = BOOL WINAPI(HANDLE, tagMODULEENTRY32*);
    auto snapshot = SystemFunction<Snapshot>("kernel32.dll", "CreateToolhelp32Snapshot");
    auto first = SystemFunction<Walk>("kernel32.dll", "Module32First");
    auto next = SystemFunction<Walk>("kernel32.dll", "Module32Next");
    // If one function is missing, all three are fetched again from the other library, so the set
    // is never mixed.
    if (!snapshot || !first || !next) {
        snapshot = SystemFunction<Snapshot>("tlhelp32.dll", "CreateToolhelp32Snapshot");
        first = SystemFunction<Walk>("tlhelp32.dll", "Module32First");
        next = SystemFunction<Walk>("tlhelp32.dll", "Module32Next");
    }
    if (!snapshot || !first || !next) return -1;
    HANDLE h = snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (h == INVALID_HANDLE_VALUE) return 0;
    int32_t n = 0;
    tagMODULEENTRY32 e = {};
    // Module32First fails unless dwSize holds the size of the structure.
    e.dwSize = sizeof e;
    for (BOOL more = first(h, &e); more && n < capacity; more = next(h, &e))
        AddModule(out, n, e.szExePath, e.szModule, uintptr_t(e.modBaseAddr), e.modBaseSize);
    CloseHandle(h);
    return n;
}

int32_t ModulesFromPsapi(ProcessModule* out, int32_t capacity) {
    auto list = SystemFunction<decltype(EnumProcessModules)>("psapi.dll", "EnumProcessModules");
    auto info = SystemFunction<decltype(GetModuleInformation)>("psapi.dll", "GetModuleInformation");
    auto file = SystemFunction<decltype(GetModuleFileNameExA)>("psapi.dll", "GetModuleFileNameExA");
    auto base = SystemFunction<decltype(GetModuleBaseNameA)>("psapi.dll", "GetModuleBaseNameA");
    if (!list || !info || !file || !base) return 0;
    HMODULE handles[512];
    DWORD bytes = 0;
    HANDLE self = GetCurrentProcess();
    if (!list(self, handles, sizeof handles, &bytes)) return 0;
    int32_t n = 0;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && n < capacity; i++) {
        MODULEINFO mi = {};
        // Both start empty, so a module whose path or name can't be read is still listed with its
        // address range.
        char path[MAX_PATH] = "", name[64] = "";
        if (!info(self, handles[i], &mi, sizeof mi)) continue;
        file(self, handles[i], path, sizeof path);
        base(self, handles[i], name, sizeof name);
        AddModule(out, n, path, name, uintptr_t(mi.lpBaseOfDll), mi.SizeOfImage);
    }
    return n;
}

} // namespace

void PrepareCrashReport() {
    CopyText(g_system.os, sizeof g_system.os, WindowsVersionName().CStr());
    ReadRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version",
                     g_system.ie, sizeof g_system.ie);
    g_system.officeMajor = OfficeMajor();
    LCID locale = GetUserDefaultLCID();
    g_system.locale = locale;
    // A failed call returns 0 and may not have written a terminated text, so the field is emptied.
    if (!GetLocaleInfoA(locale, LOCALE_SENGLANGUAGE, g_system.language, sizeof g_system.language))
        g_system.language[0] = 0;
    g_system.codePage = GetACP();
}

int32_t ListProcessModules(ProcessModule* out, int32_t capacity) {
    int32_t n = ModulesFromToolHelp(out, capacity);
    // Must be settled before sorting, as -1 is a marker and not a count. ModulesFromPsapi returns
    // 0 or more.
    if (n < 0) n = ModulesFromPsapi(out, capacity);
    SortModules(out, n);
    return n;
}

namespace {

struct StackFunctions {
    decltype(SymInitialize)* init;
    decltype(StackWalk64)* walk;
    decltype(SymFunctionTableAccess64)* table;
    decltype(SymGetModuleBase64)* moduleBase;
    decltype(SymFromAddr)* symbol; // may be missing
};

// Fills every pointer but requires only four: without SymFromAddr the stack is still walked, and
// its lines carry no symbol.
bool FindStackFunctions(StackFunctions& f) {
    f.init = SystemFunction<decltype(SymInitialize)>("dbghelp.dll", "SymInitialize");
    f.walk = SystemFunction<decltype(StackWalk64)>("dbghelp.dll", "StackWalk64");
    f.table = SystemFunction<decltype(SymFunctionTableAccess64)>("dbghelp.dll",
                                                                 "SymFunctionTableAccess64");
    f.moduleBase =
        SystemFunction<decltype(SymGetModuleBase64)>("dbghelp.dll", "SymGetModuleBase64");
    f.symbol = SystemFunction<decltype(SymFromAddr)>("dbghelp.dll", "SymFromAddr");
    return f.init && f.walk && f.table && f.moduleBase;
}

// Reads through ReadProcessMemory because it reports a bad address as a failure, where a plain
// dereference would fault again inside the crash handling. A partial read counts as a failure too.
bool ReadWords(uint32_t address, uint32_t* words, int count) {
    SIZE_T n = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(uintptr_t(address)),
                             words, sizeof(uint32_t) * count, &n) &&
           n == sizeof(uint32_t) * count;
}

// Room for SymFromAddr's name (2000 characters) after its record.
alignas(8) char g_symbolRoom[sizeof(SYMBOL_INFO) + 2000];

// The returned name lies in g_symbolRoom and is overwritten by the next call, so it must be used
// before then. Null means no symbol was found.
const char* SymbolAt(const StackFunctions& f, DWORD64 address) {
    if (!f.symbol) return nullptr;
    SYMBOL_INFO* s = reinterpret_cast<SYMBOL_INFO*>(g_symbolRoom);
    memset(s, 0, sizeof *s);
    s->SizeOfStruct = sizeof *s;
    s->MaxNameLen = 2000;
    DWORD64 displacement = 0;
    if (!f.symbol(GetCurrentProcess(), address, &displacement, s)) return nullptr;
    // Keeps the terminator within the 2000 characters: a NameLen of 2500 puts it at index 1999.
    s->Name[s->NameLen < 2000 ? s->NameLen : 1999] = 0;
    return s->Name;
}

} // namespace

void WalkCallStack(const CrashRecord& record, void* thread, const ProcessModule* modules,
                   int32_t count, TextBuffer& out) {
    StackFunctions f;
    if (!FindStackFunctions(f)) return;
    HANDLE process = GetCurrentProcess();
    f.init(process, nullptr, TRUE);
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    const CrashRegisters& r = record.registers;
    context.Eip = r.eip;
    context.Ebp = r.ebp;
    context.Esp = r.esp;
    // A call through an empty pointer leaves nothing at EIP 0: start from the
    // return address the call pushed, in the function that made it.
    uint32_t words[2];
    // At the first instruction of a called function ESP points at the return address. Taking it
    // and adding 4 to ESP gives the state after a return: with ESP 0x1000, EIP becomes the word at
    // 0x1000 and ESP 0x1004.
    if (context.Eip == 0 && ReadWords(r.esp, words, 1)) {
        context.Eip = words[0];
        context.Esp = r.esp + 4;
    } else if (context.Eip == 0 && ReadWords(r.ebp, words, 2)) {
        // If the stack top can't be read, the EBP frame serves: the word at EBP is the caller's
        // EBP, and the one above it the return address.
        context.Eip = words[1];
        context.Ebp = words[0];
    }
    // On x86 StackWalk64 needs the instruction, frame and stack addresses set before its first
    // call; later calls advance `frame` themselves.
    STACKFRAME64 frame = {};
    frame.AddrPC.Offset = context.Eip;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrPC.Mode = frame.AddrFrame.Mode = frame.AddrStack.Mode = AddrModeFlat;
    // The limit ends the walk on a damaged stack whose frames loop.
    for (int i = 0; i < 100; i++) {
        if (!f.walk(IMAGE_FILE_MACHINE_I386, process, thread, &frame, &context, nullptr, f.table,
                    f.moduleBase, nullptr))
            break;
        if (frame.AddrPC.Offset == 0 || frame.AddrFrame.Offset == 0) break;
        uint32_t pc = uint32_t(frame.AddrPC.Offset);
        const ProcessModule* m = ModuleAt(modules, count, pc);
        AppendStackLine(out, uint32_t(frame.AddrFrame.Offset), pc, m ? m->name : "",
                        SymbolAt(f, frame.AddrPC.Offset));
    }
}

// The returned text lies in the room's report buffer, not in an allocation the caller would free.
const char* BuildCrashReportNow(const CrashRecord& record) {
    const CrashRoom& room = TheCrashRoom();
    CrashFacts f;
    f.product = AppName();
    f.mainThreadId = room.mainThreadId;
    ReadProcessTimes(f);
    f.os = g_system.os;
    f.ieVersion = g_system.ie;
    f.officeMajor = g_system.officeMajor;
    f.language = g_system.language;
    f.locale = g_system.locale;
    f.codePage = g_system.codePage;
    f.outOfMemoryEarlier = MemoryRanShort();
    f.modules = room.modules;
    // Fills the array `f.modules` already points to; the walk below needs it filled and sorted.
    f.moduleCount = ListProcessModules(room.modules, room.moduleCapacity);
    TextBuffer stack(room.stack, room.stackSize);
    WalkCallStack(record, room.faultingThread, f.modules, f.moduleCount, stack);
    f.callStack = stack.Text();
    // A second buffer is needed, since BuildCrashReport reads the call stack text while it writes
    // the report.
    TextBuffer report(room.report, room.reportSize);
    BuildCrashReport(record, f, report);
    return report.Text();
}

} // namespace vd
