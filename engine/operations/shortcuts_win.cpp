// The shortcut stage: the requests of the settings list, of the file records,
// the uninstaller's and the log's links, then the root shortcut and the pin.
#include <windows.h>

#include "core/file.h"
#include "core/folders.h"
#include "core/osinfo.h"
#include "core/paths.h"
#include "core/process_guard.h"
#include "core/shell.h"
#include "core/sysfolders.h"
#include "core/syserror.h"
#include "core/tempfile.h"
#include "operations/install_state.h"
#include "operations/shortcuts.h"
#include "package/languages.h"
#include "package/settings_decoder.h"
#include "operations/uninstall_registration_values.h"
#include "records/install_log.h"

namespace vd {

namespace {

// The package's narrow text (code page 1252, or "|" and UTF-8) as UTF-16.
void SetWide(String& out, const String& narrowForm) {
    out = Utf16FromNarrowForm(narrowForm.CStr(), narrowForm.Length(), kCodePage1252);
}

// The run's side of the stage.
struct LinkStage {
    InstallState& state;
    const InstallSettings& s;
    bool allUsers;
    bool logged;
    String desktopFolderName;
    String desktopFolder; // made on first use

    void Show(const String& path) {
        if (!s.Has(pf::kProgressWithoutPaths)) state.progress.StatusDetail(LinkFilePath(path));
    }
    void Record(const String& path, int kind) { state.uninstallData.RecordRemovalW(path, kind); }
    // The all-users folder or the user's, joined with `name`.
    String In(SpecialFolder common, SpecialFolder own, const String& name) {
        return JoinPathW(SpecialFolderPath(allUsers ? common : own), name);
    }
    // One failure text in InstallErrors (ANSI code page).
    void Fail(const char16_t* fmt, const String& a, const String& b = String()) {
        String text;
        text.FormatW(fmt, a.WStr(), b.WStr());
        state.errors.Append(AnsiFromUtf16(text.WStr(), text.LengthW()));
    }
    // Writes the icon data into the uninstall data folder; false with the last error.
    bool WriteIcon(const String& path, const String& bytes) {
        return WriteWholeFile(path.WStr(), bytes.Bytes(), bytes.Length()) == kFileOk;
    }
};

void FromSettings(LinkRequest& r, const ShortcutEntry& e) {
    r.desktop = e.desktop;
    r.startMenu = e.startMenu;
    r.startup = e.startup;
    r.keep = e.keep;
    r.expandTarget = true;
    r.showMode = e.showMode;
    SetWide(r.target, e.target);
    r.caption = Utf16FromUtf8(e.caption.CStr(), e.caption.Length());
    SetWide(r.icon, e.icon);
    SetWide(r.arguments, e.arguments);
    SetWide(r.workingFolder, e.workingFolder);
    SetWide(r.folder, e.folder);
}

void FromFileRecord(LinkRequest& r, const ShortcutRequest& f) {
    r.desktop = f.desktop;
    r.startMenu = f.startMenu;
    r.startup = f.startup;
    r.keep = f.neverRemove;
    r.target = f.target;
    r.caption = Utf16FromUtf8(f.caption.CStr(), f.caption.Length());
    SetWide(r.icon, f.icon);
    SetWide(r.arguments, f.arguments);
    SetWide(r.workingFolder, f.workingFolder);
}

// With uninstall support: "uninstall.ico", whose path comes back (empty when
// there is none: the links then show the uninstaller's own icon).
String WriteUninstallerIcon(LinkStage& st) {
    const InstallSettings& s = st.s;
    if (!s.Has(pf::kUninstallSupport) || s.UninstallerIcon.IsEmpty()) return String();
    const String icon = JoinPathW(st.state.outcome.uninstallDir, String(u"uninstall.ico"));
    if (st.WriteIcon(icon, s.UninstallerIcon)) {
        st.Record(icon, kRemoveFile);
        return icon;
    }
    LogFormatW(u"Failed to install uninstaller icon to %s\r\n%s\r\n", icon.WStr(),
               LastSystemErrorText().WStr());
    return String();
}

// The uninstaller's links, quiet: the product works without them. False when
// the package asks for none.
bool UninstallerRequest(LinkStage& st, LinkRequest& r, const String& icon) {
    const InstallSettings& s = st.s;
    r.startMenu = s.Has(pf::kUninstallShortcutStartMenu);
    r.desktop = s.Has(pf::kUninstallShortcutDesktop);
    if (s.Has(pf::kUninstallShortcutInUninstallDir)) r.folder = st.state.outcome.uninstallDir;
    if (!s.Has(pf::kUninstallSupport) || (!r.startMenu && !r.desktop && r.folder.IsEmpty()))
        return false;
    r.quiet = true;
    r.target = UninstallerPath(st.state);
    r.arguments.ConcatW(u"/u:\"", UninstallKeyName(s).WStr(), u"\"", nullptr);
    r.caption = Message(Msg::kUninstallLink);
    r.icon = icon;
    return true;
}

// A target without a drive or share lies in the installation folder: the
// link object would resolve it against whatever folder is current.
void MakeTargetAbsolute(const String& installDir, String& target) {
    String full;
    if (target.FindCharW(u':') < 0 && MakeAbsolutePathW(full, target, installDir))
        target = static_cast<String&&>(full);
}

// The request's texts as the links take them.
void PrepareRequest(LinkStage& st, LinkRequest& r) {
    const VariableState& v = st.state.variables;
    ExpandVariables(v, r.arguments);
    ExpandVariables(v, r.workingFolder);
    r.workingFolder.TrimW();
    if (r.workingFolder.IsEmpty() || !FolderExists(r.workingFolder.WStr()))
        r.workingFolder = v.installDir;
    TakeQuotedTarget(r.arguments, r.target);
    if (r.expandTarget) ExpandVariables(v, r.target);
    MakeTargetAbsolute(v.installDir, r.target);
    ExpandVariables(v, r.icon);
    String full;
    if (!r.icon.IsEmpty() && MakeAbsolutePathW(full, r.icon, st.state.outcome.uninstallDir))
        r.icon = full;
    if (r.caption.IsEmpty()) r.caption = DefaultLinkCaption(Message(Msg::kLinkCaption), r.target);
}

enum class Place { Desktop, DesktopFolder, StartMenu, Startup, Folder };

const char16_t* LogLabel(Place place) {
    switch (place) {
    case Place::Desktop:
        return u"Desktop Shortcut";
    case Place::DesktopFolder:
        return u"Desktop Folder Shortcut";
    case Place::StartMenu:
        return u"Start Menu Shortcut";
    case Place::Startup:
        return u"Startup Shortcut";
    default:
        return u"Shortcut";
    }
}

// Windows 95 and 98 show the all-users Programs folder only to its own
// profile: the user's Programs folder gets the link too.
String SecondProgramsLink(LinkStage& st, const LinkRequest& r, const String& made) {
    if (!st.allUsers || !IsWin9xFamily() || OsInfo().minor >= 90) return String();
    const String common = SpecialFolderPath(SpecialFolder::CommonPrograms);
    const String own = SpecialFolderPath(SpecialFolder::Programs);
    if (common.EqualsNoCaseW(own.WStr())) return String();
    String path = JoinPathW(own, made.SubW(common.LengthW()));
    if (!CreateShellLink(path, r.target, r.arguments, r.workingFolder, r.icon, 0)) return String();
    return path;
}

// One link of a request, its log line and its records or its failure.
void MakeLink(LinkStage& st, const LinkRequest& r, Place place, String path) {
    st.Show(path);
    const bool made = CreateShellLink(path, r.target, r.arguments, r.workingFolder, r.icon,
                                      LinkFlags(r.showMode, st.allUsers));
    String second = made && place == Place::StartMenu ? SecondProgramsLink(st, r, path) : String();
    if (!made) {
        if (!r.quiet) ReportWriteFailure(st.state.errors, path);
        return;
    }
    if (st.logged) LogFormatW(u"%s(%s) >>> %s\r\n", LogLabel(place), r.caption.WStr(), path.WStr());
    if (r.keep) return;
    st.Record(path, kRemoveFile);
    if (!second.IsEmpty()) st.Record(second, kRemoveFile);
    const bool subfolder = r.caption.FindCharW(u'\\') >= 0 && place != Place::Startup;
    if (place == Place::Folder || subfolder) st.Record(ParentPathW(path), kRemoveFolder);
}

// The product's desktop folder, made on first use with its records and icon.
bool OpenDesktopFolder(LinkStage& st) {
    if (!st.desktopFolder.IsEmpty()) return true;
    const String folder =
        st.In(SpecialFolder::CommonDesktop, SpecialFolder::Desktop, st.desktopFolderName);
    if (!CreateFolderWithParents(folder)) {
        st.Fail(u"Failed to create directory %s: %s\r\n\r\n", folder, LastSystemErrorText());
        return false;
    }
    st.desktopFolder = folder;
    st.Record(JoinPathW(folder, String(u"Desktop.ini")), kRemoveFile);
    st.Record(folder, kRemoveFolder);
    if (st.s.DesktopFolderIcon.IsEmpty()) return true;
    const String icon = JoinPathW(st.state.outcome.uninstallDir, String(u"Desktop Icon.ico"));
    if (!st.WriteIcon(icon, st.s.DesktopFolderIcon)) {
        st.Fail(u"Failed to create Desktop shortcut folder icon \"%s\"\r\n", icon);
        return true;
    }
    st.Record(icon, kRemoveFile);
    SetFolderIcon(folder, icon);
    return true;
}

void MakeLinks(LinkStage& st, LinkRequest& r) {
    PrepareRequest(st, r);
    const String& caption = r.caption;
    if (r.desktop && !st.desktopFolderName.IsEmpty()) {
        if (OpenDesktopFolder(st))
            MakeLink(st, r, Place::DesktopFolder, JoinPathW(st.desktopFolder, caption));
    } else if (r.desktop) {
        MakeLink(st, r, Place::Desktop,
                 st.In(SpecialFolder::CommonDesktop, SpecialFolder::Desktop, caption));
    }
    if (r.startMenu)
        MakeLink(st, r, Place::StartMenu,
                 JoinPathW(st.In(SpecialFolder::CommonPrograms, SpecialFolder::Programs,
                                 st.state.variables.startMenuGroup),
                           caption));
    if (r.startup)
        MakeLink(st, r, Place::Startup,
                 st.In(SpecialFolder::CommonStartup, SpecialFolder::Startup, caption));
    if (!r.folder.IsEmpty()) {
        String folder = r.folder;
        ExpandVariables(st.state.variables, folder);
        MakeLink(st, r, Place::Folder, JoinPathW(folder, caption));
    }
}

constexpr char kPinCrash[] = "Crash while pinning to taskbar.\r\n";

// A link the shell's object crashed on has its own text.
void ReportLinkFailure(LinkStage& st, const String& path, const char* crashText) {
    if (GetLastError() == kLinkObjectCrashed)
        st.state.errors.Append(crashText);
    else
        ReportWriteFailure(st.state.errors, path);
}

// "<product>", "<description>" and "<os>", then the variables.
String NameOfLink(LinkStage& st, String name) {
    ReplacePlaceholdersW(name, st.s.ProductName, st.s.ProductDescription, WindowsFolder());
    ExpandVariables(st.state.variables, name);
    return name;
}

void MakeRootShortcut(LinkStage& st) {
    const InstallSettings& s = st.s;
    const String& installDir = st.state.variables.installDir;
    if (s.RootShortcutCommand.IsEmpty() || !DriveLetterOf(installDir)) return;
    String command = s.RootShortcutCommand;
    ExpandVariables(st.state.variables, command);
    String name;
    Utf16FromCodePage(name, s.RootShortcutName.CStr(), s.RootShortcutName.Length(), 1252);
    // Without a name the link would be a bare ".lnk": it takes the product's.
    name = name.IsEmpty() ? s.ProductName : NameOfLink(st, name);
    String path;
    path.FormatW(u"%c:\\%s.lnk", DriveLetterOf(installDir), name.WStr());
    String target, arguments;
    SplitLinkCommand(command, true, target, arguments);
    MakeTargetAbsolute(installDir, target);
    if (!CreateShellLink(path, target, arguments, installDir, String(), 0)) {
        ReportLinkFailure(st, path, "Crash while installing root shortcut.\r\n");
        return;
    }
    if (st.logged) LogFormatW(u"Root Shortcut(%s) >>> %s\r\n", name.WStr(), path.WStr());
    st.Record(path, kRemoveFile);
}

void PinToTaskbar(LinkStage& st) {
    const InstallSettings& s = st.s;
    const OsVersionRecord& os = OsInfo();
    if (s.TaskbarPinCommand.IsEmpty() || st.state.folders.portable ||
        !PinsToTaskbar(os.major, os.minor))
        return;
    String command = s.TaskbarPinCommand;
    ExpandVariables(st.state.variables, command);
    String program, arguments;
    SplitLinkCommand(command, false, program, arguments);
    MakeTargetAbsolute(st.state.variables.installDir, program);
    const String name =
        s.TaskbarPinName.IsEmpty() ? s.ProductName : NameOfLink(st, s.TaskbarPinName);
    String link = TempFolder();
    link.Append(name);
    st.state.progress.StatusDetail(String(u"Pin to taskbar"));
    if (!CreateShellLink(link, program, arguments, String(), String(), 0)) {
        ReportLinkFailure(st, link, kPinCrash);
        return;
    }
    bool pinned = false;
    auto pin = [&] { pinned = InvokeVerbQuietly(link, u"taskbarpin"); };
    // The verb runs the shell's handlers in our process.
    if (!Guarded(pin)) st.state.errors.Append(kPinCrash);
    const String reason = pinned ? String() : LastSystemErrorText();
    LogFormatW(u"Pin to taskbar(%s): %s\r\n%s%s", program.WStr(), pinned ? u"OK" : u"FAIL",
               reason.WStr(), pinned ? u"" : u"\r\n");
    DeleteFileW(reinterpret_cast<const wchar_t*>(link.WStr()));
    st.Record(PinnedLinkPath(SpecialFolderPath(SpecialFolder::AppData), name), kRemoveFile);
}

} // namespace

void InstallShortcuts(InstallState& state) {
    const InstallSettings& s = state.settings;
    LinkStage st{state, s, s.ShortcutMode == 1, s.Has(pf::kLogInstalledFiles), {}, {}};
    const String icon = WriteUninstallerIcon(st);
    LinkRequest uninstaller;
    const bool uninstallerLinks = UninstallerRequest(st, uninstaller, icon);
    const Vector<ShortcutRequest>& files = state.files.shortcuts;
    const bool any =
        s.Shortcuts.Count() + files.Count() > 0 || uninstallerLinks || s.Has(pf::kLogShortcut);
    const bool portable = state.folders.portable;
    if (any && !(portable && s.Has(pf2::kNoShortcutsOnRemovable))) {
        if (st.logged) LogText("\r\n");
        st.desktopFolderName = s.DesktopFolderName;
        if (st.desktopFolderName.IsEmpty() && s.Has(pf2::kEmptyDesktopFolderIsProduct))
            st.desktopFolderName = s.ProductName;
        for (int32_t i = 0; i < s.Shortcuts.Count(); i++) {
            LinkRequest r;
            FromSettings(r, s.Shortcuts[i]);
            MakeLinks(st, r);
        }
        for (int32_t i = 0; i < files.Count(); i++) {
            LinkRequest r;
            FromFileRecord(r, files[i]);
            MakeLinks(st, r);
        }
        if (uninstallerLinks) MakeLinks(st, uninstaller);
        if (s.Has(pf::kLogShortcut)) {
            LinkRequest r;
            r.startMenu = true;
            r.target = InstallLogPath(state.outcome.uninstallDir);
            r.caption = Message(Msg::kLogLink);
            MakeLinks(st, r);
        }
    }
    if (portable) MakeRootShortcut(st);
    PinToTaskbar(st);
}

} // namespace vd
