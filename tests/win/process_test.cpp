// Processes, privileges, the crash guard, restore points, mutexes, the
// environment and the Users grant, on a real (Wine) system.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <commctrl.h>
#include <objbase.h>
#include <srrestoreptapi.h>

#include <string>
#include <vector>

#include "core/dynfunc.h"
#include "core/environment.h"
#include "core/file.h"
#include "core/mutex.h"
#include "core/privilege.h"
#include "core/process.h"
#include "core/process_guard.h"
#include "core/restorepoint.h"
#include "core/security.h"
#include "core/shell.h"
#include "core/syserror.h"
#include "core/tempfile.h"
#include "core/win.h"

using namespace vd;
namespace SF = vd::StartFlags;

namespace {

// The length comes from LengthW() and not from a search for a terminator, so a null character
// inside the text survives the copy.
std::u16string Str(const String& s) {
    return std::u16string(s.WStr(), size_t(s.LengthW()));
}
// The reverse of Str(), again with an explicit length; the cast means the text must stay below
// 2^31 characters.
String S(const std::u16string& s) {
    return String(s.c_str(), int32_t(s.size()));
}

// The folder of win_tests.exe, where exitwith.exe is built too.
std::u16string OwnFolder() {
    wchar_t path[MAX_PATH];
    // On success the return value is the number of characters without the terminator, so it serves
    // directly as the string length.
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string p(U(path), n);
    // The cut drops the last backslash too: C:\t\win_tests.exe gives C:\t. Callers therefore add
    // their own separator.
    return p.substr(0, p.rfind(u'\\'));
}

// The quotes keep a folder name with spaces in one piece; tests append the arguments after the
// closing quote.
std::u16string ExitWith() {
    return u"\"" + OwnFolder() + u"\\exitwith.exe\"";
}

// The process id keeps two test runs apart and the counter keeps two calls within one run apart.
// The name is joined straight onto TempFolder(), so that text has to end in a separator. The
// calling test deletes the folder, after emptying it.
std::u16string NewFolder() {
    static int counter = 0;
    std::u16string f = Str(TempFolder()) + u"vdproc-" +
                       Str(String::FormattedW(u"%lu-%d", GetCurrentProcessId(), ++counter));
    CreateDirectoryW(W(f.c_str()), nullptr);
    return f;
}

// One 32-bit result carries both the child's exit code and the two special values, so the rows
// cover both uses. Without kWait the exit code 3 is not reported, and kPumpMessages alone does not
// turn waiting on. The row with 4000000000, which is above 2^31, would show a code that was
// treated as signed on its way back.
TEST(StartProgram, ResultKinds) {
    struct {
        std::u16string command;
        uint32_t flags;
        uint32_t result;
    } cases[] = {
        {ExitWith() + u" 3", SF::kWait, 3},
        {ExitWith() + u" 0", SF::kWait | SF::kHidden | SF::kIdlePriority, 0},
        {ExitWith() + u" 4000000000", SF::kWait, 4000000000u},
        {ExitWith() + u" 3", 0, kStartedNoExitCode},
        {ExitWith() + u" 3", SF::kPumpMessages, kStartedNoExitCode},
        {u"\"" + OwnFolder() + u"\\no such program.exe\"", SF::kWait, kStartFailed},
        {u"", SF::kWait, kStartFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartProgramW(S(c.command), c.flags, String()), c.result)
            << vd::Utf8FromUtf16(c.command.c_str()).CStr();
}

TEST(StartProgram, MissingProgramLeavesTheSystemError) {
    // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    String cmd(u"Z:\\nonexistent-folder-vd\\none.exe");
    EXPECT_EQ(StartProgramW(cmd, SF::kWait, String()), kStartFailed);
    // Saved at once, because later calls may overwrite the last error. Either code is accepted:
    // which one comes depends on whether the system complains about the folder or about the file.
    DWORD e = GetLastError();
    EXPECT_TRUE(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) << e;
}

// The same command goes through the ANSI entry point, so the path of the test folder must be
// expressible in the system's ANSI code page.
TEST(StartProgram, NarrowFormTakesAnsiText) {
    String cmd = AnsiFromUtf16((ExitWith() + u" 7").c_str());
    EXPECT_EQ(StartProgram(cmd, SF::kWait, String()), 7u);
}

// The working folder the child sees: given, the program's own, or ours.
TEST(StartProgram, WorkingFolder) {
    std::u16string elsewhere = NewFolder();
    // An absolute path, so the child writes to the same place whatever working folder it was
    // given.
    std::u16string out = elsewhere + u"\\cwd.txt";
    std::u16string command = ExitWith() + u" cwd \"" + out + u"\"";
    // kWait is needed here: the file may be read only after the child has finished writing it. The
    // child writes UTF-16, hence the WStr() and LengthW() view of the bytes. The runs share one
    // output file, and each run has to replace the text of the one before.
    auto childFolder = [&](uint32_t flags, const std::u16string& folder) {
        EXPECT_EQ(StartProgramW(S(command), SF::kWait | flags, S(folder)), 0u);
        String bytes;
        EXPECT_EQ(ReadWholeFile(out.c_str(), bytes), 0);
        return std::u16string(bytes.WStr(), size_t(bytes.LengthW()));
    };
    // With kProgramFolder and no folder the program's own is used; in the next check a given
    // folder wins over the flag. With neither, the child inherits the current folder of this
    // process.
    EXPECT_EQ(childFolder(SF::kProgramFolder, u""), OwnFolder());
    EXPECT_EQ(childFolder(SF::kProgramFolder, elsewhere), elsewhere);
    wchar_t ours[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, ours);
    EXPECT_EQ(childFolder(0, u""), std::u16string(U(ours)));
    // The file goes first, since RemoveDirectoryW fails on a folder that still has something in
    // it.
    DeleteFileW(W(out.c_str()));
    RemoveDirectoryW(W(elsewhere.c_str()));
}

// A global, because the window procedure has no parameter of its own for it; it must be set before
// the message can be dispatched.
HANDLE g_pumpEvent;
// Runs on the thread that created the window, and for a posted message only when that thread
// dispatches it. The event therefore gets set only if the waiting code pumps messages.
LRESULT CALLBACK PumpTestProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP) SetEvent(g_pumpEvent);
    return DefWindowProcW(h, m, w, l);
}

// While waiting with kPumpMessages our windows get their messages: here the
// window's answer is what lets the child end.
TEST(StartProgram, WaitKeepsDispatchingMessages) {
    // The name goes to the child on its command line; the process id keeps parallel test runs from
    // signalling each other's children.
    std::u16string event = u"vd-exitwith-" + Str(String::FormattedW(u"%lu", GetCurrentProcessId()));
    // Manual reset, so the signal stays set even if the message is handled before the child starts
    // to wait.
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, W(event.c_str()));
    ASSERT_TRUE(e);
    g_pumpEvent = e;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PumpTestProc;
    wc.lpszClassName = L"VdPumpTest";
    RegisterClassW(&wc);
    // A message-only window: it is not shown on the desktop, yet it receives posted messages like
    // other windows.
    HWND window =
        CreateWindowW(L"VdPumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    // Posted and not sent: SendMessageW on the same thread would call the procedure at once and
    // set the event before the child even starts, with no pumping involved.
    PostMessageW(window, WM_APP, 0, 0);
    std::u16string command = ExitWith() + u" wait " + event + u" 5";
    // The exit code 5 comes back only if waiting and dispatching go on together until the child
    // ends.
    EXPECT_EQ(StartProgramW(S(command), SF::kWait | SF::kPumpMessages, String()), 5u);
    DestroyWindow(window);
    CloseHandle(e);
}

// A show value of -1 means that no show command is asked for. Where flags compete, the table fixes
// the winner: high priority over idle, maximized over minimized, minimized over hidden. So kHidden
// | kMinimized gives SW_MINIMIZE. The normal priority bit stays in the creation flags beside the
// chosen class.
TEST(StartProgram, StyleRules) {
    struct {
        uint32_t flags;
        uint32_t creation;
        int show;
    } cases[] = {
        {0, NORMAL_PRIORITY_CLASS, -1},
        {SF::kNewConsole, NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE, -1},
        {SF::kIdlePriority, NORMAL_PRIORITY_CLASS | IDLE_PRIORITY_CLASS, -1},
        {SF::kIdlePriority | SF::kHighPriority, NORMAL_PRIORITY_CLASS | HIGH_PRIORITY_CLASS, -1},
        {SF::kHidden, NORMAL_PRIORITY_CLASS, SW_HIDE},
        {SF::kHidden | SF::kMinimized, NORMAL_PRIORITY_CLASS, SW_MINIMIZE},
        {SF::kHidden | SF::kMinimized | SF::kMaximized, NORMAL_PRIORITY_CLASS, SW_SHOWMAXIMIZED},
    };
    for (const auto& c : cases) {
        StartStyle s = StartStyleFor(c.flags);
        EXPECT_EQ(s.creationFlags, c.creation) << c.flags;
        EXPECT_EQ(s.show, c.show) << c.flags;
    }
}

// Backslashes in the arguments must not count, so "run.exe C:\x\y" gives an empty folder. A
// program in the root keeps its backslash, because "C:" alone would mean the current folder of
// that drive. Leading blanks and a missing closing quote are accepted.
TEST(StartProgram, ProgramFolderOfCommandLine) {
    struct {
        const char16_t* command;
        const char16_t* folder;
    } cases[] = {
        {u"\"C:\\Program Files\\App\\app.exe\" /x C:\\data\\f", u"C:\\Program Files\\App"},
        {u"C:\\tools\\run.exe -a", u"C:\\tools"},
        {u"C:\\run.exe", u"C:\\"},
        {u"run.exe C:\\x\\y", u""},
        {u"  \"C:\\a\\b.exe", u"C:\\a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(ProgramFolderOf(String(c.command))), c.folder);
}

// kSessionForce puts EWX_FORCE in the place of EWX_FORCEIFHUNG and does not add to it. Kinds 4, 5,
// 7 and -1 have no flags for ExitWindowsEx and give false.
TEST(SessionEnd, ExitWindowsFlags) {
    struct {
        int kind;
        uint32_t options;
        bool nt6;
        bool ok;
        uint32_t flags;
    } cases[] = {
        {0, 0, true, true, EWX_SHUTDOWN | EWX_FORCEIFHUNG},
        {1, kSessionForce, true, true, EWX_POWEROFF | EWX_FORCE},
        {2, 0, false, true, EWX_REBOOT | EWX_FORCEIFHUNG},
        {3, kSessionForce, false, true, EWX_LOGOFF | EWX_FORCE},
        {6, 0, true, true, EWX_RESTARTAPPS | EWX_FORCEIFHUNG},
        {6, kSessionForce, false, true, EWX_REBOOT | EWX_FORCE}, // XP cannot reopen apps
        {4, 0, true, false, 0},
        {5, 0, true, false, 0},
        {7, 0, true, false, 0},
        {-1, 0, true, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t flags = 0;
        EXPECT_EQ(ExitWindowsFlagsFor(c.kind, c.options, c.nt6, flags), c.ok) << c.kind;
        // On failure the output value is left open, so it is compared only for accepted kinds.
        if (c.ok) {
            EXPECT_EQ(flags, c.flags) << c.kind;
        }
    }
    SetLastError(0);
    // The real call is tried with an unknown kind only: an accepted one could end the session in
    // which the tests run.
    EXPECT_FALSE(EndSession(9, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(ProcessTimes, OfTheCurrentProcess) {
    ProcessTimes t;
    // A null process handle stands for the current process.
    ASSERT_TRUE(GetProcessTimesOf(nullptr, t));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // FILETIME is a 64-bit count split into two halves; joined, it can be compared as one number.
    // The clock is read after the times, so the creation time cannot lie ahead of it unless the
    // clock was set back.
    uint64_t n = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    EXPECT_GT(t.creation, 0u);
    EXPECT_LE(t.creation, n);
}

// A system without an optional function fails only the operation that needs it.
TEST(OptionalFunctions, MissingOnesFailTheirOperation) {
    // Takes one system function away for the length of a block. The destructor puts it back even
    // when an assertion leaves the test early, so later tests do not inherit the gap. It keeps the
    // bare pointers, so both names must outlive the object; the literals used here do.
    struct Missing {
        const char* dll;
        const char* name;
        Missing(const char* d, const char* n) : dll(d), name(n) {
            SetSystemFunctionForTest(dll, name, nullptr);
        }
        ~Missing() { ResetSystemFunctionForTest(dll, name); }
    };
    {
        Missing m("kernel32.dll", "GetProcessTimes");
        ProcessTimes t;
        EXPECT_FALSE(GetProcessTimesOf(nullptr, t));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
    }
    {
        Missing m("advapi32.dll", "AdjustTokenPrivileges");
        EXPECT_FALSE(SetPrivilege("SeShutdownPrivilege", true));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
        // Starting a program does not depend on the missing privilege function, so it still gives
        // the exit code 4.
        EXPECT_EQ(StartProgramW(S(ExitWith() + u" 4"), SF::kWait, String()), 4u);
    }
    {
        Missing m("advapi32.dll", "GetTokenInformation");
        std::u16string folder = NewFolder();
        // The security functions hand their error back as the return value, whereas the calls
        // above return false and leave it in GetLastError().
        EXPECT_EQ(TakeOwnershipW(S(folder)), DWORD(ERROR_NO_TOKEN));
        RemoveDirectoryW(W(folder.c_str()));
    }
    {
        Missing m("advapi32.dll", "GetNamedSecurityInfoW");
        std::u16string folder = NewFolder();
        EXPECT_EQ(GrantUsersModifyAccess(S(folder)), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
        RemoveDirectoryW(W(folder.c_str()));
    }
    {
        Missing m("powrprof.dll", "SetSuspendState");
        // With the function taken away the request cannot put the test machine to sleep.
        EXPECT_FALSE(EndSession(int(SessionEnd::Suspend), 0, 0));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
    }
    ProcessTimes t;
    EXPECT_TRUE(GetProcessTimesOf(nullptr, t)); // put back
}

TEST(ShellExecute, Failures) {
    SetLastError(0);
    // An empty file name is refused with an error of its own. The fourth argument is the verb, as
    // the "print" call below shows.
    EXPECT_FALSE(ShellExecuteFileW(String(), String(), String(), String(), SW_SHOWNORMAL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    String missing(u"C:\\vd-no-such-folder\\nothing.txt");
    EXPECT_FALSE(ShellExecuteFileW(missing, String(), String(), String(u"print"), SW_HIDE));
    // The exact code depends on the system's shell, so the test asks only that some error was
    // left.
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
}

TEST(ShellExecute, StartsAProgram) {
    String file(OwnFolder().append(u"\\exitwith.exe").c_str());
    EXPECT_TRUE(ShellExecuteFileW(file, String(u"0"), String(), String(), SW_HIDE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
}

// The browser opens on the nearest existing folder of the start folder, and OK
// gives that folder back; a helper thread presses OK as a user would.
TEST(BrowseForFolder, StartsOnTheNearestExistingFolder) {
    // Away from the temporary folder, where other tests keep creating files:
    // the dialog redraws its tree on such changes and may lose its way there.
    wchar_t data[MAX_PATH] = {};
    // A result of 0 means that the variable is not set, and the temporary folder takes its place.
    std::u16string base = GetEnvironmentVariableW(L"ProgramData", data, MAX_PATH)
                              ? std::u16string(reinterpret_cast<const char16_t*>(data))
                              : Str(TempFolder());
    const std::u16string leaf = Str(String::FormattedW(u"vdbrowse-%lu", GetCurrentProcessId()));
    // The parent gets the suffix "-top" so that its label differs from the leaf's. With equal
    // names the helper would take the parent for the start folder and press OK one level too
    // early.
    std::u16string folder = base + u"\\" + leaf + u"-top", sub = folder + u"\\" + leaf;
    CreateDirectoryW(W(folder.c_str()), nullptr);
    ASSERT_TRUE(CreateDirectoryW(W(sub.c_str()), nullptr));
    // The shell's folder dialog needs COM on its thread, in a single-threaded apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The helper works on a second thread, because BrowseForFolder holds the test's thread in a
    // modal loop until the dialog closes. The thread member is the id of the test's thread, whose
    // top-level windows are searched.
    struct Presser {
        DWORD thread;
        std::u16string leaf;
        // FALSE ends the enumeration at the first visible window with an OK button, TRUE goes on
        // to the next. If none fits, the caller's handle stays null.
        static BOOL CALLBACK Find(HWND w, LPARAM out) {
            if (!IsWindowVisible(w) || !GetDlgItem(w, IDOK)) return TRUE;
            *reinterpret_cast<HWND*>(out) = w;
            return FALSE;
        }
        // Compares the label of the tree's selected item with the leaf name. No tree yet, or no
        // selection yet, counts as "not there yet" and the polling goes on.
        bool SelectionIsLeaf(HWND dialog) const {
            HWND tree = FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr);
            if (!tree) return false;
            LPARAM item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
            if (!item) return false;
            wchar_t text[MAX_PATH] = {};
            TVITEMW tv = {};
            tv.mask = TVIF_TEXT;
            tv.hItem = reinterpret_cast<HTREEITEM>(item);
            tv.pszText = text;
            tv.cchTextMax = MAX_PATH;
            // The message carries pointers to local variables, which works because the tree
            // belongs to this same process. SendMessageW returns after the dialog's thread has
            // filled the buffer.
            return SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&tv)) &&
                   lstrcmpiW(text, W(leaf.c_str())) == 0;
        }
        // 0: OK pressed on the start folder; 2: it was not reached in 10 s and
        // the dialog was cancelled; 1: no dialog came.
        static DWORD WINAPI Run(void* p) {
            const Presser* self = static_cast<Presser*>(p);
            // 300 rounds of 100 ms give a dialog about 30 s to appear.
            for (int i = 0; i < 300; i++) {
                HWND dialog = nullptr;
                EnumThreadWindows(self->thread, Find, LPARAM(&dialog));
                // The dialog expands the tree to the start folder after it
                // shows; on a loaded machine that takes a while.
                if (dialog && self->SelectionIsLeaf(dialog)) {
                    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
                    return 0;
                }
                // The 100 rounds count from the start of the thread, not from the dialog's
                // appearance. Cancelling makes BrowseForFolder return, so that the test can go on
                // and try again.
                if (dialog && i >= 100) {
                    SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
                    return 2;
                }
                Sleep(100);
            }
            return 1;
        }
    } presser{GetCurrentThreadId(), leaf};
    String chosen;
    bool ok = false;
    // 2 is also the loop's condition for another try, so this start value lets the first attempt
    // run. A result of 0 or 1 ends the loop early.
    DWORD pressed = 2;
    // The dialog may still lose its way on a busy machine; a user would look
    // again, and so does the test.
    for (int attempt = 0; attempt < 3 && pressed == 2; attempt++) {
        // The helper must be running before the next call, which blocks until somebody closes the
        // dialog.
        HANDLE t = CreateThread(nullptr, 0, &Presser::Run, &presser, 0, nullptr);
        ok = BrowseForFolder(nullptr, String(u"Pick"), S(sub + u"\\not\\there"), kBrowsePlain,
                             chosen);
        // The exit code is final only once the thread has ended. The thread also reads presser, a
        // local of this test, so the test must not return before it.
        WaitForSingleObject(t, INFINITE);
        GetExitCodeThread(t, &pressed);
        CloseHandle(t);
    }
    CoUninitialize();
    // Cleaning up comes before the assertions, since a failed ASSERT returns from the test and
    // would leave the folders behind. The inner folder has to go first.
    RemoveDirectoryW(W(sub.c_str()));
    RemoveDirectoryW(W(folder.c_str()));
    ASSERT_NE(pressed, 1u) << "no browser dialog appeared";
    ASSERT_EQ(pressed, 0u) << "the dialog did not reach the start folder";
    EXPECT_TRUE(ok);
    EXPECT_TRUE(chosen.EqualsNoCaseW(sub.c_str())) << Utf8FromUtf16(chosen.WStr()).CStr();
}

// volatile keeps the compiler from dropping or reshaping the store, so the access violation really
// happens.
void WriteNull(void*) {
    *static_cast<volatile int*>(nullptr) = 1;
}
void Nothing(void*) {}

TEST(GuardedCall, TurnsAFaultIntoAFailure) {
    uint32_t code = 1;
    EXPECT_FALSE(GuardedCall(WriteNull, nullptr, &code));
    // 0xC0000005 is the Windows status for an access violation. A call that ends well writes 0
    // over it, as the next check shows.
    EXPECT_EQ(code, 0xC0000005u);
    // The chain of handlers is intact: the next call and a nested fault behave.
    EXPECT_TRUE(GuardedCall(Nothing, nullptr, &code));
    EXPECT_EQ(code, 0u);
    // Starts as true so that the false checked below can only come from the inner call. The outer
    // call succeeds, because the fault was dealt with inside and does not travel further.
    bool inner = true;
    auto nested = [&] { inner = GuardedCall(WriteNull, nullptr); };
    EXPECT_TRUE(Guarded(nested));
    EXPECT_FALSE(inner);
    EXPECT_FALSE(GuardedCall(WriteNull, nullptr));
}

// Adjusting a token only switches privileges the account already holds, so the test needs an
// account with SeShutdownPrivilege. The optional last argument receives the state before the call,
// which lets each step check the one before it.
TEST(Privileges, EnableAndPutBack) {
    SetLastError(0);
    EXPECT_FALSE(SetPrivilege("SeNoSuchPrivilegeVd", true));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_PRIVILEGE));
    bool was = true;
    // Forces a known start: the next two calls must then report "was off" and "was on", and the
    // privilege ends switched off.
    ASSERT_TRUE(SetPrivilege("SeShutdownPrivilege", false));
    ASSERT_TRUE(SetPrivilege("SeShutdownPrivilege", true, &was));
    EXPECT_FALSE(was);
    ASSERT_TRUE(SetPrivilege("SeShutdownPrivilege", false, &was));
    EXPECT_TRUE(was);
    {
        // The scope finds the privilege off and turns it on; the call inside it reports "was on".
        // After the block the next query must report "was off" again.
        PrivilegeScope scope("SeShutdownPrivilege");
        EXPECT_TRUE(scope.Enabled());
        ASSERT_TRUE(SetPrivilege("SeShutdownPrivilege", true, &was));
        EXPECT_TRUE(was);
    }
    ASSERT_TRUE(SetPrivilege("SeShutdownPrivilege", false, &was));
    EXPECT_FALSE(was); // the scope put back the state it found
}

TEST(NamedMutex, OwnershipIsExclusive) {
    std::string name = "VdMutexTest-" + std::to_string(GetCurrentProcessId());
    NamedMutex first, second, opener;
    ASSERT_TRUE(first.Create(name.c_str(), true));
    SetLastError(0);
    // Both objects are used on one thread, and Windows lets a thread take a mutex it already owns.
    // The refusal therefore has to rest on the name being in use and not on a wait. The failed
    // object stays closed and can be used again later.
    EXPECT_FALSE(second.Create(name.c_str(), true));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(opener.Create(name.c_str(), false)); // opening without ownership is fine
    // The named object lives until its last handle is closed. If this one stayed open, the name
    // would still exist and the Create() after first.Close() would fail.
    opener.Close();
    first.Close();
    EXPECT_TRUE(second.Create(name.c_str(), true));
    // The temporary is destroyed before GetLastError() is read, so its destructor must leave the
    // error alone.
    EXPECT_FALSE(NamedMutex().Create("", true));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
}

TEST(Environment, ExpansionAndValues) {
    SetEnvironmentVariableW(L"VD_ENV_TEST", L"value");
    SetEnvironmentVariableW(L"VD_ENV_EMPTY", L"");
    String out;
    // An unknown variable is no error: its text stays in place, percent signs included.
    ASSERT_TRUE(ExpandEnvironmentW(String(u"a %VD_ENV_TEST% b %VD_NO_SUCH_VAR%"), out));
    EXPECT_EQ(Str(out), u"a value b %VD_NO_SUCH_VAR%");
    ASSERT_TRUE(ExpandEnvironment(String("[%VD_ENV_TEST%]"), out));
    EXPECT_STREQ(out.CStr(), "[value]");

    // 2 x 20000 characters do not fit the 31999 the expansion allows.
    std::u16string big(20000, u'x');
    SetEnvironmentVariableW(L"VD_ENV_BIG", W(big.c_str()));
    SetLastError(0);
    EXPECT_FALSE(ExpandEnvironmentW(String(u"%VD_ENV_BIG%%VD_ENV_BIG%"), out));
    // A failed expansion empties the output, so the "[value]" of the call before does not linger
    // as if it were the result.
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    String value;
    ASSERT_TRUE(GetEnvironmentVariableValueW(u"VD_ENV_BIG", value));
    // The whole 20000 characters come back, far more than a MAX_PATH buffer could hold.
    EXPECT_EQ(value.LengthW(), 20000);
    EXPECT_TRUE(GetEnvironmentVariableValueW(u"VD_ENV_TEST", value));
    EXPECT_EQ(Str(value), u"value");
    EXPECT_FALSE(GetEnvironmentVariableValueW(u"VD_NO_SUCH_VAR", value));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
    // A null value removes the variable, so that later tests and child processes do not carry it
    // along.
    SetEnvironmentVariableW(L"VD_ENV_BIG", nullptr);
}

// ---- restore points ----

struct FakeRestore {
    static DWORD status;
    static int64_t sequence;
    static std::vector<RESTOREPOINTINFOW> calls;
    // The parameter hides the static member of the same name, hence the qualified
    // FakeRestore::status. The request is logged as a copy, because the caller's structure need
    // not outlive the call. As with the real function, nonzero means success.
    static int __stdcall Call(void* info, void* status) {
        auto* i = static_cast<RESTOREPOINTINFOW*>(info);
        auto* s = static_cast<STATEMGRSTATUS*>(status);
        calls.push_back(*i);
        s->nStatus = FakeRestore::status;
        s->llSequenceNumber = sequence;
        return FakeRestore::status == 0;
    }
    static int __stdcall Crash(void*, void*) {
        *static_cast<volatile int*>(nullptr) = 0;
        return 1;
    }
};
DWORD FakeRestore::status = 0;
int64_t FakeRestore::sequence = 0;
std::vector<RESTOREPOINTINFOW> FakeRestore::calls;

class RestorePoint : public ::testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        FakeRestore::calls.clear();
    }
    void TearDown() override {
        // Null takes the fake out again, so a test that wants the system's own function gets it.
        SetRestorePointFunctionForTesting(nullptr);
        CoUninitialize();
    }
};

TEST_F(RestorePoint, OnThisSystemFailsWithAReason) {
    String error;
    bool ok = BeginRestorePoint(String(u"Vd test"), error);
    if (ok) {
        // A point that was really begun is ended before the skip, which returns from the test at
        // once.
        EXPECT_TRUE(EndRestorePoint());
        GTEST_SKIP() << "this system has System Restore";
    }
    std::u16string e = Str(error);
    const std::u16string known[] = {u"System Restore is not present.",
                                    u"SRSetRestorePointW is not present.",
                                    u"System Restore is turned off."};
    bool isKnown = false;
    for (const auto& k : known)
        isKnown = isKnown || e == k;
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // "Failed, code ".
    EXPECT_TRUE(isKnown || e.rfind(u"Failed, code ", 0) == 0) << Utf8FromUtf16(e.c_str()).CStr();
    EXPECT_EQ(PendingRestorePoint(), 0);
    EXPECT_TRUE(EndRestorePoint()); // nothing begun: nothing to end
}

TEST_F(RestorePoint, StatusTexts) {
    SetRestorePointFunctionForTesting(&FakeRestore::Call);
    String error;
    FakeRestore::status = ERROR_SERVICE_DISABLED;
    EXPECT_FALSE(BeginRestorePoint(String(u"x"), error));
    // This status has a sentence of its own. Other failures get the number and the system's text,
    // as with ERROR_ACCESS_DENIED, which is 5.
    EXPECT_EQ(Str(error), u"System Restore is turned off.");
    FakeRestore::status = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(BeginRestorePoint(String(u"x"), error));
    EXPECT_EQ(Str(error), u"Failed, code 5: " + Str(SystemErrorText(5)));
    EXPECT_EQ(PendingRestorePoint(), 0);
    // The two failed attempts were logged too; with the log emptied, a new entry could only come
    // from EndRestorePoint().
    FakeRestore::calls.clear();
    EXPECT_TRUE(EndRestorePoint());
    EXPECT_TRUE(FakeRestore::calls.empty()); // ending after a failure does nothing

    SetRestorePointFunctionForTesting(&FakeRestore::Crash);
    // The null write inside the function must come back as a failure with a text and must not end
    // the test program.
    EXPECT_FALSE(BeginRestorePoint(String(u"x"), error));
    EXPECT_EQ(Str(error), u"Crashed");
}

TEST_F(RestorePoint, BeginThenEnd) {
    SetRestorePointFunctionForTesting(&FakeRestore::Call);
    FakeRestore::status = 0;
    FakeRestore::sequence = 42;
    // The description field holds 256 characters with its terminator, so of these 300 the first
    // 255 remain.
    std::u16string longName(300, u'n');
    // Filled beforehand to show that a success clears an older message.
    String error(u"stale");
    ASSERT_TRUE(BeginRestorePoint(S(longName), error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(PendingRestorePoint(), 42);
    ASSERT_EQ(FakeRestore::calls.size(), 1u);
    // Refers into the vector. The next logged call may move its elements, so begin is not used
    // after EndRestorePoint().
    const RESTOREPOINTINFOW& begin = FakeRestore::calls[0];
    EXPECT_EQ(begin.dwEventType, DWORD(BEGIN_SYSTEM_CHANGE));
    EXPECT_EQ(begin.dwRestorePtType, DWORD(APPLICATION_INSTALL));
    EXPECT_EQ(wcslen(begin.szDescription), 255u);
    ASSERT_TRUE(EndRestorePoint());
    ASSERT_EQ(FakeRestore::calls.size(), 2u);
    EXPECT_EQ(FakeRestore::calls[1].dwEventType, DWORD(END_SYSTEM_CHANGE));
    // The sequence number from the begin call goes back in the end call; it is what ties the two
    // together. After that nothing is pending, and a second end succeeds without calling the
    // function.
    EXPECT_EQ(FakeRestore::calls[1].llSequenceNumber, 42);
    EXPECT_EQ(PendingRestorePoint(), 0);
    EXPECT_TRUE(EndRestorePoint());
    EXPECT_EQ(FakeRestore::calls.size(), 2u);
}

// ---- the Users grant ----

PSID WellKnown(WELL_KNOWN_SID_TYPE type, std::vector<BYTE>& buffer) {
    buffer.resize(SECURITY_MAX_SID_SIZE);
    DWORD size = DWORD(buffer.size());
    return CreateWellKnownSid(type, nullptr, buffer.data(), &size) ? buffer.data() : nullptr;
}

// The values of one access list entry, copied out. The two flags only say whether it names Users
// or Everyone; an entry for another account, such as Administrators, has both false.
struct Entry {
    BYTE type, flags;
    DWORD mask;
    bool users, everyone;
};

// Copies the values, so the result stays valid after the list is freed. A null list gives no
// entries. The cast fits the plain allow and deny entries used here; object entries are laid out
// differently.
std::vector<Entry> Entries(PACL dacl, PSID users, PSID everyone) {
    std::vector<Entry> out;
    for (DWORD i = 0; dacl && i < dacl->AceCount; i++) {
        ACE_HEADER* h;
        GetAce(dacl, i, reinterpret_cast<void**>(&h));
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(h); // same layout for denied
        out.push_back({h->AceType, h->AceFlags, ace->Mask, EqualSid(&ace->SidStart, users) != 0,
                       EqualSid(&ace->SidStart, everyone) != 0});
    }
    return out;
}

// The new entry goes after the explicit ones and before the inherited ones;
// every other entry, denials first of all, stays as it was.
TEST(GrantUsersModify, ListGetsOneInheritedModifyEntry) {
    std::vector<BYTE> u, a, w;
    PSID users = WellKnown(WinBuiltinUsersSid, u),
         admins = WellKnown(WinBuiltinAdministratorsSid, a), everyone = WellKnown(WinWorldSid, w);
    // An access list must start on a 4-byte boundary, which a plain byte array does not promise.
    alignas(4) BYTE buffer[512];
    PACL acl = reinterpret_cast<PACL>(buffer);
    ASSERT_TRUE(InitializeAcl(acl, sizeof buffer, ACL_REVISION));
    // These calls append, so their order is the order of the list: denial, explicit grant,
    // inherited grant. That is the order Windows expects, and it decides where the new entry
    // belongs.
    ASSERT_TRUE(AddAccessDeniedAce(acl, ACL_REVISION, WRITE_DAC, users));
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0, GENERIC_ALL, admins));
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, INHERITED_ACE, FILE_GENERIC_READ, users));

    String out;
    bool changed = false;
    ASSERT_EQ(WithUsersModifyEntry(acl, kSecurityFileObject, true, out, changed), 0u);
    ASSERT_TRUE(changed);
    // Points into out, so out must stay unchanged while fresh is in use; the later calls write to
    // again instead.
    PACL fresh = reinterpret_cast<PACL>(out.Data());
    std::vector<Entry> e = Entries(fresh, users, everyone);
    // Three entries plus one: the denial and the Administrators entry keep places 0 and 1, the new
    // one takes 2, and the inherited one moves from 2 to 3.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(e[0].type == ACCESS_DENIED_ACE_TYPE && e[0].users && e[0].mask == WRITE_DAC);
    EXPECT_TRUE(e[1].type == ACCESS_ALLOWED_ACE_TYPE && !e[1].users && e[1].mask == GENERIC_ALL);
    EXPECT_TRUE(e[2].type == ACCESS_ALLOWED_ACE_TYPE && e[2].users);
    EXPECT_EQ(e[2].mask, kModifyRights);
    // Modify stops short of changing the permissions or the owner.
    EXPECT_EQ(e[2].mask & (WRITE_DAC | WRITE_OWNER | GENERIC_ALL), 0u);
    EXPECT_EQ(e[2].flags, CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE);
    // Inherited read access for Users neither counts as the grant nor gets merged with it.
    EXPECT_TRUE(e[3].users && e[3].flags == INHERITED_ACE && e[3].mask == FILE_GENERIC_READ);
    for (const Entry& x : e)
        EXPECT_FALSE(x.everyone);

    // Granted already: nothing changes. A file gets the entry without inheritance.
    String again;
    ASSERT_EQ(WithUsersModifyEntry(fresh, kSecurityFileObject, true, again, changed), 0u);
    EXPECT_FALSE(changed);
    // Starts again from the first list, which still lacks the grant; the false argument marks the
    // object as a file, and the new entry is again at place 2.
    ASSERT_EQ(WithUsersModifyEntry(acl, kSecurityFileObject, false, again, changed), 0u);
    EXPECT_EQ(Entries(reinterpret_cast<PACL>(again.Data()), users, everyone)[2].flags, 0);
}

// The whole operation on an object whose list this system keeps (a registry key;
// Wine keeps no lists for files).
TEST(GrantUsersModify, RegistryKeyReadBack) {
    std::vector<BYTE> u, g, w;
    PSID users = WellKnown(WinBuiltinUsersSid, u), guests = WellKnown(WinBuiltinGuestsSid, g),
         everyone = WellKnown(WinWorldSid, w);
    std::u16string sub = u"Software\\VdGrantTest-" +
                         Str(String::FormattedW(u"%lu-%lu", GetCurrentProcessId(), GetTickCount()));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, W(sub.c_str()), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              0);
    // The key itself stays; the following steps reach it by name.
    RegCloseKey(key);
    // The security functions call this root CURRENT_USER, without the HKEY_ prefix that the
    // registry functions use.
    std::u16string name = u"CURRENT_USER\\" + sub;
    // Reads the list, builds a new one with the denial merged in and writes it back. A step runs
    // only if those before it succeeded, so r keeps the first error. dacl points into sd and is
    // not freed by itself, while fresh is a separate block; LocalFree accepts null when a step was
    // skipped.
    auto deny = [&](PSID sid, DWORD mask) {
        PACL dacl = nullptr, fresh = nullptr;
        PSECURITY_DESCRIPTOR sd = nullptr;
        DWORD r = GetNamedSecurityInfoW(W(name.c_str()), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &dacl, nullptr, &sd);
        EXPLICIT_ACCESS_W ea = {};
        ea.grfAccessPermissions = mask;
        ea.grfAccessMode = DENY_ACCESS;
        ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        ea.Trustee.ptstrName = static_cast<LPWSTR>(sid);
        if (!r) r = SetEntriesInAclW(1, &ea, dacl, &fresh);
        if (!r)
            r = SetNamedSecurityInfoW(W(const_cast<char16_t*>(name.c_str())), SE_REGISTRY_KEY,
                                      DACL_SECURITY_INFORMATION, nullptr, nullptr, fresh, nullptr);
        LocalFree(fresh);
        LocalFree(sd);
        return r;
    };
    ASSERT_EQ(deny(guests, DELETE), 0u);
    ASSERT_EQ(deny(users, WRITE_DAC), 0u);
    // Reads the list afresh from the system, so the comparison sees what was stored. Inherited
    // entries are left out, because the system derives those from the parent key.
    auto explicitEntries = [&] {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR sd = nullptr;
        std::vector<Entry> out;
        EXPECT_EQ(GetNamedSecurityInfoW(W(name.c_str()), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &dacl, nullptr, &sd),
                  0u);
        for (const Entry& e : Entries(dacl, users, everyone))
            if (!(e.flags & INHERITED_ACE)) out.push_back(e);
        LocalFree(sd);
        return out;
    };
    std::vector<Entry> before = explicitEntries();

    ASSERT_EQ(GrantUsersModifyAccess(S(name), kSecurityRegistryKey), 0u);
    // The repeat must succeed and add nothing: the size check below allows for one new entry, not
    // two.
    ASSERT_EQ(GrantUsersModifyAccess(S(name), kSecurityRegistryKey), 0u);

    // Everything that was there stays, in its order, and one entry is new.
    std::vector<Entry> after = explicitEntries();
    ASSERT_EQ(after.size(), before.size() + 1);
    auto same = [](const Entry& a, const Entry& b) {
        return a.type == b.type && a.flags == b.flags && a.mask == b.mask && a.users == b.users &&
               a.everyone == b.everyone;
    };
    // k is the next old entry still to be found. With old entries A B C and new ones A B N C, A
    // and B move k to 2, N matches nothing and is checked as the grant, and C moves k to 3.
    // Reaching before.size() proves that no old entry was lost, altered or reordered.
    size_t k = 0;
    for (const Entry& e : after) {
        if (k < before.size() && same(e, before[k])) {
            k++;
            continue;
        }
        EXPECT_TRUE(e.type == ACCESS_ALLOWED_ACE_TYPE && e.users && !e.everyone);
        // Keys have their own set of modify rights, separate from the one for files.
        EXPECT_EQ(e.mask, kModifyRightsKey);
        EXPECT_EQ(e.flags, CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE);
    }
    EXPECT_EQ(k, before.size());
    int denials = 0;
    for (const Entry& e : after)
        denials += e.type == ACCESS_DENIED_ACE_TYPE;
    // The denials for Guests and for Users set up above, both still there after the grant.
    EXPECT_EQ(denials, 2);
    RegDeleteKeyW(HKEY_CURRENT_USER, W(sub.c_str()));
}

TEST(GrantUsersModify, FilesAndMissingPaths) {
    std::u16string folder = NewFolder(), file = folder + u"\\f.txt";
    ASSERT_EQ(WriteWholeFile(file.c_str(), "x", 1), 0);
    // For files the checks go by the returned codes alone. The object kind is left to its default
    // here, whereas the registry test names it.
    EXPECT_EQ(GrantUsersModifyAccess(S(file)), 0u);
    EXPECT_EQ(GrantUsersModifyAccess(S(folder)), 0u);
    EXPECT_EQ(GrantUsersModifyAccess(S(folder + u"\\missing")), DWORD(ERROR_PATH_NOT_FOUND));
    DeleteFileW(W(file.c_str()));
    RemoveDirectoryW(W(folder.c_str()));
}

TEST(TakeOwnership, OfOwnFile) {
    std::u16string folder = NewFolder(), file = folder + u"\\own.txt";
    ASSERT_EQ(WriteWholeFile(file.c_str(), "x", 1), 0);
    EXPECT_EQ(TakeOwnershipW(S(file)), 0u);
    std::u16string copy = folder + u"\\copy.txt";
    ASSERT_EQ(WriteWholeFile(copy.c_str(), "y", 1), 0);
    // The source comes first and the target second. A missing source is reported as
    // ERROR_FILE_NOT_FOUND, while the grant reports a missing path as ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(CopySecurity(S(file), S(copy), DACL_SECURITY_INFORMATION), 0u);
    EXPECT_EQ(CopySecurity(S(folder + u"\\missing"), S(copy), DACL_SECURITY_INFORMATION),
              DWORD(ERROR_FILE_NOT_FOUND));
    DeleteFileW(W(file.c_str()));
    DeleteFileW(W(copy.c_str()));
    RemoveDirectoryW(W(folder.c_str()));
}

} // namespace
