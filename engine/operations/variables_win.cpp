// The variables' values on this machine.
#include <windows.h>

#include "core/environment.h"
#include "core/osinfo.h"
#include "core/own_program.h"
#include "core/sysfolders.h"
#include "core/win.h"
#include "operations/variables.h"

namespace vd {
namespace {

// Answers the variable lookups from the running machine and starts the expanders with them.
// MachineVariables forwards most questions to core functions; the ANSI folders and the temporary
// folder in both encodings are read here from the Windows API. Those calls return 0 on failure and
// a count not below the capacity when the buffer is too small, and both become an empty text. The
// source holds a reference to the caller's state, which must outlive it.
String AnsiFromBuffer(const char* buffer, DWORD n, DWORD cap) {
    return n > 0 && n < cap ? String(buffer, int32_t(n)) : String();
}

String AnsiWindowsFolder() {
    char buffer[MAX_PATH + 1];
    return AnsiFromBuffer(buffer, GetWindowsDirectoryA(buffer, MAX_PATH + 1), MAX_PATH + 1);
}

// The same fallback as the UTF-16 lookup, on the ANSI functions' text.
String AnsiSystemFolder() {
    char buffer[MAX_PATH + 1];
    String s = AnsiFromBuffer(buffer, GetSystemDirectoryA(buffer, MAX_PATH + 1), MAX_PATH + 1);
    if (!s.IsEmpty()) return s;
    s = AnsiWindowsFolder();
    // A Windows folder that is a drive root already ends in a backslash.
    if (!s.EndsWith("\\")) s.AppendChar('\\');
    // The NT family keeps its system files in System32, the Windows 9x line in System.
    s.Append(IsNtFamily() ? "System32" : "System");
    return s;
}

// Keeps the trailing backslash that GetTempPath writes, and gives an empty text on failure;
// TempValue deals with both.
String RawTempFolder(bool ansi) {
    if (ansi) {
        char buffer[MAX_PATH + 2];
        return AnsiFromBuffer(buffer, GetTempPathA(MAX_PATH + 2, buffer), MAX_PATH + 2);
    }
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    return n > 0 && n < MAX_PATH + 2 ? String(U(buffer), int32_t(n)) : String();
}

} // namespace

String MachineVariables::InstallerPath() {
    return OwnProgramPath();
}
String MachineVariables::Folder(SpecialFolder folder) {
    return SpecialFolderPath(folder);
}
String MachineVariables::ProgramFiles(int view) {
    return ProgramFilesFolder(view);
}
String MachineVariables::CommonFiles(int view) {
    return CommonFilesFolder(view);
}
bool MachineVariables::Is64BitWindows() {
    // The qualifier is needed: the plain name would find this member first and call itself without
    // end. The same holds for the other vd:: calls here.
    return vd::Is64BitWindows();
}
char MachineVariables::BootDriveLetter() {
    return vd::BootDriveLetter();
}
String MachineVariables::SystemFolder(bool ansi) {
    return ansi ? AnsiSystemFolder() : vd::SystemFolder();
}
String MachineVariables::WindowsFolder(bool ansi) {
    return ansi ? AnsiWindowsFolder() : vd::WindowsFolder();
}
String MachineVariables::TempFolder(bool ansi) {
    return RawTempFolder(ansi);
}
bool MachineVariables::ExpandEnvironment(const String& text, String& out, bool ansi) {
    return ansi ? vd::ExpandEnvironment(text, out) : ExpandEnvironmentW(text, out);
}

void ExpandVariables(const VariableState& state, String& text) {
    MachineVariables source(state);
    ExpandVariablesWith(source, text);
}

void ExpandVariablesNarrow(const VariableState& state, String& text) {
    MachineVariables source(state);
    ExpandVariablesNarrowWith(source, text);
}

} // namespace vd
