#pragma once
// A VariableSource with the fixed values of a made-up machine: 64-bit Windows,
// the installation in D:\Apps\Tool, the installer on F:. Tests change its
// fields to try other machines.
#include <map>
#include <string>

#include "operations/variables.h"

namespace vartest {

using vd::SpecialFolder;
using vd::String;
using vd::VariableState;

class FakeSource : public vd::VariableSource {
  public:
    FakeSource() {
        using F = SpecialFolder;
        folders = {
            {F::CommonAppData, u"C:\\ProgramData"},
            {F::AppData, u"C:\\Users\\me\\AppData\\Roaming"},
            {F::CommonDesktop, u"C:\\Users\\Public\\Desktop"},
            {F::Desktop, u"C:\\Users\\me\\Desktop"},
            {F::DevicePath, u"C:\\Windows\\INF"},
            {F::CommonDocuments, u"C:\\Users\\Public\\Documents"},
            {F::Documents, u"C:\\Users\\me\\Documents"},
            {F::CommonFavorites, u"C:\\Users\\Public\\Favorites"},
            {F::Favorites, u"C:\\Users\\me\\Favorites"},
            {F::Fonts, u"C:\\Windows\\Fonts"},
            {F::WebRootParent, u"C:\\inetpub"},
            {F::Media, u"C:\\Windows\\Media"},
            {F::CommonPrograms, u"C:\\ProgramData\\SM\\Programs"},
            {F::Programs, u"C:\\Users\\me\\SM\\Programs"},
            {F::CommonStartMenu, u"C:\\ProgramData\\SM"},
            {F::StartMenu, u"C:\\Users\\me\\SM"},
            {F::CommonStartup, u"C:\\ProgramData\\SM\\Programs\\Startup"},
            {F::Startup, u"C:\\Users\\me\\SM\\Programs\\Startup"},
        };
        state.installDir = String(u"D:\\Apps\\Tool");
        state.productName = String(u"Tool");
        state.version = String(u"2.5");
        state.sharedDir = String(u"C:\\Program Files\\Common Files\\Vendor");
        state.startMenuGroup = String(u"Vendor Tool");
        state.uninstallSubdir = String(u"uninst");
    }

    const VariableState& Installation() override { return state; }
    String InstallerPath() override { return String(installerPath.c_str()); }
    String Folder(SpecialFolder f) override { return String(folders.at(f).c_str()); }
    String ProgramFiles(int view) override {
        return String(view == vd::kViewBits64 ? u"C:\\Program Files" : u"C:\\Program Files (x86)");
    }
    String CommonFiles(int view) override {
        return String(view == vd::kViewBits64 ? u"C:\\Program Files\\Common Files"
                                              : u"C:\\Program Files (x86)\\Common Files");
    }
    bool Is64BitWindows() override { return windows64; }
    char BootDriveLetter() override { return 'E'; }
    String SystemFolder(bool ansi) override { return Text(systemDir, ansi); }
    String WindowsFolder(bool ansi) override { return Text(u"C:\\Windows", ansi); }
    String TempFolder(bool ansi) override { return Text(temp, ansi); }
    bool ExpandEnvironment(const String& text, String& out, bool ansi) override {
        if (environmentFails) return false;
        out = text;
        if (ansi)
            out.ReplaceAll("%USERPROFILE%", "C:\\Users\\me", String::kNoCase);
        else
            out.ReplaceAllW(u"%USERPROFILE%", u"C:\\Users\\me", String::kNoCase);
        return true;
    }

    // The ANSI functions give code page 1252 text here.
    static String Text(const std::u16string& s, bool ansi) {
        if (!ansi) return String(s.c_str());
        String out;
        vd::CodePageFromUtf16(out, s.c_str(), int32_t(s.size()), vd::kCodePage1252, "?");
        return out;
    }

    std::map<SpecialFolder, std::u16string> folders;
    VariableState state;
    std::u16string installerPath = u"F:\\Downloads\\setup.exe";
    std::u16string systemDir = u"C:\\Windows\\system32";
    std::u16string temp = u"C:\\Users\\me\\Temp\\";
    bool windows64 = true;
    bool environmentFails = false;
};

} // namespace vartest
