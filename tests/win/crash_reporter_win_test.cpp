// What the crash report learns from the system: the modules from tool help or,
// without it, psapi; the call stack through dbghelp, or nothing without it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/dynfunc.h"
#include "diagnostics/crash_reporter.h"

using namespace vd;

namespace {

// Drives the crash report's sources by replacing system functions with null and checking which one
// still delivers. ListProcessModules fills an array sorted by base address; ModuleAt looks up an
// address in it, and WalkCallStack uses the same array to name the module of a frame. The
// replacements outlast the call that makes them, so the fixture takes them back after each test.
const char* const kToolHelp[] = {"CreateToolhelp32Snapshot", "Module32First", "Module32Next"};

// Each run leaves the system's functions in place again.
class CrashSources : public ::testing::Test {
  protected:
    // Runs even when an ASSERT ends the test early, so no replacement reaches the next test.
    void TearDown() override {
        for (const char* name : kToolHelp)
            ResetSystemFunctionForTest("kernel32.dll", name);
        ResetSystemFunctionForTest("psapi.dll", "EnumProcessModules");
        ResetSystemFunctionForTest("dbghelp.dll", "StackWalk64");
    }
    static void WithoutToolHelp() {
        for (const char* name : kToolHelp)
            SetSystemFunctionForTest("kernel32.dll", name, nullptr);
    }

    ProcessModule modules_[256];
};

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(CrashSources, ModulesFromEitherSourceSortedWithThisProgram) {
    // Tool help must come first: once WithoutToolHelp has run, it holds for the rest of the test.
    for (bool toolHelp : {true, false}) {
        SCOPED_TRACE(toolHelp ? "tool help" : "psapi");
        if (!toolHelp) WithoutToolHelp();
        int32_t n = ListProcessModules(modules_, 256);
        ASSERT_GT(n, 3);
        // The module handle of the running program is its base address, so the lookup must find
        // the program itself.
        uint32_t self = uint32_t(uintptr_t(GetModuleHandleW(nullptr)));
        const ProcessModule* own = ModuleAt(modules_, n, self);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(Lower(own->name), "win_tests.exe");
        EXPECT_NE(Lower(own->path).find("\\win_tests.exe"), std::string::npos);
        for (int32_t i = 1; i < n; i++)
            EXPECT_LT(modules_[i - 1].base, modules_[i].base);
    }
    WithoutToolHelp();
    SetSystemFunctionForTest("psapi.dll", "EnumProcessModules", nullptr);
    EXPECT_EQ(ListProcessModules(modules_, 256), 0);
}

__attribute__((noinline)) void CaptureHere(CrashRecord& r) {
    CONTEXT c = {};
    RtlCaptureContext(&c);
    // The values are assigned by position, so their order must match the members of registers.
    r.registers = {c.EFlags, c.Eax, c.Ebx,   c.Ecx,   c.Edx,   c.Edi,   c.Esi,   c.Eip,
                   c.Ebp,    c.Esp, c.SegCs, c.SegDs, c.SegEs, c.SegFs, c.SegGs, c.SegSs};
}

TEST_F(CrashSources, CallStackThroughDbghelpOrNothing) {
    int32_t n = ListProcessModules(modules_, 256);
    CrashRecord r;
    CaptureHere(r);
    char room[4096];
    TextBuffer stack(room, sizeof room);
    WalkCallStack(r, GetCurrentThread(), modules_, n, stack);
    std::string text = stack.Text();
    ASSERT_FALSE(text.empty());
    // Two eight-character columns: 0 to 7, a space at 8, 9 to 16, a space at 17. The module name
    // therefore starts at 18.
    EXPECT_EQ(text.find(' ', 9), 17u) << text; // frame, instruction, module
    EXPECT_EQ(text.substr(18, 13), "WIN_TESTS.EXE") << text;

    SetSystemFunctionForTest("dbghelp.dll", "StackWalk64", nullptr);
    // Reuses the same room. The first text was copied into a std::string above, and nothing of it
    // may show here.
    TextBuffer none(room, sizeof room);
    WalkCallStack(r, GetCurrentThread(), modules_, n, none);
    EXPECT_STREQ(none.Text(), "");
}

} // namespace
