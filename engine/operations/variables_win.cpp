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
    if (!s.EndsWith("\\")) s.AppendChar('\\');
    s.Append(IsNtFamily() ? "System32" : "System");
    return s;
}

String RawTempFolder(bool ansi) {
    if (ansi) {
        char buffer[MAX_PATH + 2];
        return AnsiFromBuffer(buffer, GetTempPathA(MAX_PATH + 2, buffer), MAX_PATH + 2);
    }
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    return n > 0 && n < MAX_PATH + 2 ? String(U(buffer), int32_t(n)) : String();
}

class MachineVariableSource : public VariableSource {
  public:
    const VariableState& Installation() override { return CurrentVariableState(); }
    String InstallerPath() override { return OwnProgramPath(); }
    String Folder(SpecialFolder folder) override { return SpecialFolderPath(folder); }
    String ProgramFiles(int view) override { return ProgramFilesFolder(view); }
    String CommonFiles(int view) override { return CommonFilesFolder(view); }
    bool Is64BitWindows() override { return vd::Is64BitWindows(); }
    char BootDriveLetter() override { return vd::BootDriveLetter(); }
    String SystemFolder(bool ansi) override {
        return ansi ? AnsiSystemFolder() : vd::SystemFolder();
    }
    String WindowsFolder(bool ansi) override {
        return ansi ? AnsiWindowsFolder() : vd::WindowsFolder();
    }
    String TempFolder(bool ansi) override { return RawTempFolder(ansi); }
    bool ExpandEnvironment(const String& text, String& out, bool ansi) override {
        return ansi ? vd::ExpandEnvironment(text, out) : ExpandEnvironmentW(text, out);
    }
};

} // namespace

VariableSource& SystemVariableSource() {
    static MachineVariableSource source;
    return source;
}

void ExpandVariables(String& text) {
    ExpandVariablesWith(SystemVariableSource(), text);
}

void ExpandVariablesNarrow(String& text) {
    ExpandVariablesNarrowWith(SystemVariableSource(), text);
}

} // namespace vd
