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

constexpr int kMessageUninstallLink = 33;
constexpr int kMessageDefaultCaption = 38;
constexpr int kMessageLogLink = 86;

String Wide(const String& narrowForm) {
    return Utf16FromNarrowForm(narrowForm.CStr(), narrowForm.Length(), kCodePage1252);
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
    // Writes the icon data into the uninstall data folder; false with the last error.
    bool WriteIcon(const String& path, const String& bytes) {
        return WriteWholeFile(path.WStr(), bytes.Bytes(), bytes.Length()) == kFileOk;
    }
};

Vector<LinkRequest> CollectRequests(LinkStage& st) {
    Vector<LinkRequest> out;
    const InstallSettings& s = st.s;
    for (int32_t i = 0; i < s.Shortcuts.Count(); i++) {
        const ShortcutEntry& e = s.Shortcuts[i];
        LinkRequest& r = out.Append();
        r.desktop = e.desktop;
        r.startMenu = e.startMenu;
        r.startup = e.startup;
        r.keep = e.keep;
        r.expandTarget = true;
        r.showMode = e.showMode;
        r.target = Wide(e.target);
        r.caption = Utf16FromUtf8(e.caption.CStr(), e.caption.Length());
        r.icon = Wide(e.icon);
        r.arguments = Wide(e.arguments);
        r.workingFolder = Wide(e.workingFolder);
        r.folder = Wide(e.folder);
    }
    const Vector<ShortcutRequest>& files = st.state.files.shortcuts;
    for (int32_t i = 0; i < files.Count(); i++) {
        const ShortcutRequest& f = files[i];
        LinkRequest& r = out.Append();
        r.desktop = f.desktop;
        r.startMenu = f.startMenu;
        r.startup = f.startup;
        r.keep = f.neverRemove;
        r.target = f.target;
        r.caption = Utf16FromUtf8(f.caption.CStr(), f.caption.Length());
        r.icon = Wide(f.icon);
        r.arguments = Wide(f.arguments);
        r.workingFolder = Wide(f.workingFolder);
    }
    return out;
}

// The uninstaller's icon, then its links (quiet: the product works without them).
void AddUninstallerRequests(LinkStage& st, Vector<LinkRequest>& out) {
    const InstallSettings& s = st.s;
    if (!s.Has(pf::kUninstallSupport)) return;
    const String& folder = st.state.outcome.uninstallDir;
    String icon = JoinPathW(folder, String(u"uninstall.ico"));
    if (!s.UninstallerIcon.IsEmpty() && st.WriteIcon(icon, s.UninstallerIcon)) {
        st.Record(icon, kRemoveFile);
    } else {
        if (!s.UninstallerIcon.IsEmpty())
            LogFormatW(u"Failed to install uninstaller icon to %s\r\n%s\r\n", icon.WStr(),
                       LastSystemErrorText().WStr());
        // No icon file: the links show the uninstaller's own.
        icon.Clear();
    }
    const bool places[3] = {s.Has(pf::kUninstallShortcutStartMenu),
                            s.Has(pf::kUninstallShortcutDesktop),
                            s.Has(pf::kUninstallShortcutInUninstallDir)};
    if (!places[0] && !places[1] && !places[2]) return;
    LinkRequest& r = out.Append();
    r.quiet = true;
    r.startMenu = places[0];
    r.desktop = places[1];
    if (places[2]) r.folder = folder;
    r.target = UninstallerPath(st.state);
    r.arguments = String(u"/u:\"");
    r.arguments.Append(UninstallKeyName(s));
    r.arguments.AppendCharW(u'"');
    r.caption = Message(kMessageUninstallLink);
    r.icon = icon;
}

void AddLogRequest(LinkStage& st, Vector<LinkRequest>& out) {
    if (!st.s.Has(pf::kLogShortcut)) return;
    LinkRequest& r = out.Append();
    r.startMenu = true;
    r.target = InstallLogPath(st.state.outcome.uninstallDir);
    r.caption = Message(kMessageLogLink);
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
    String full;
    if (r.target.FindCharW(u':') < 0 && MakeAbsolutePathW(full, r.target, v.installDir))
        r.target = full;
    ExpandVariables(v, r.icon);
    if (!r.icon.IsEmpty() && MakeAbsolutePathW(full, r.icon, st.state.outcome.uninstallDir))
        r.icon = full;
    if (r.caption.IsEmpty()) r.caption = DefaultLinkCaption(Message(kMessageDefaultCaption), r.target);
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
    const String folder = JoinPathW(
        SpecialFolderPath(st.allUsers ? SpecialFolder::CommonDesktop : SpecialFolder::Desktop),
        st.desktopFolderName);
    if (!CreateFolderWithParents(folder)) {
        const String reason = LastSystemErrorText();
        String text;
        text.FormatW(u"Failed to create directory %s: %s\r\n\r\n", folder.WStr(), reason.WStr());
        st.state.errors.Append(AnsiFromUtf16(text.WStr(), text.LengthW()));
        return false;
    }
    st.desktopFolder = folder;
    st.Record(JoinPathW(folder, String(u"Desktop.ini")), kRemoveFile);
    st.Record(folder, kRemoveFolder);
    if (st.s.DesktopFolderIcon.IsEmpty()) return true;
    const String icon = JoinPathW(st.state.outcome.uninstallDir, String(u"Desktop Icon.ico"));
    if (!st.WriteIcon(icon, st.s.DesktopFolderIcon)) {
        String text;
        text.FormatW(u"Failed to create Desktop shortcut folder icon \"%s\"\r\n", icon.WStr());
        st.state.errors.Append(AnsiFromUtf16(text.WStr(), text.LengthW()));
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
        const String desktop =
            SpecialFolderPath(st.allUsers ? SpecialFolder::CommonDesktop : SpecialFolder::Desktop);
        MakeLink(st, r, Place::Desktop, JoinPathW(desktop, caption));
    }
    if (r.startMenu) {
        const String group = JoinPathW(
            SpecialFolderPath(st.allUsers ? SpecialFolder::CommonPrograms : SpecialFolder::Programs),
            st.state.variables.startMenuGroup);
        MakeLink(st, r, Place::StartMenu, JoinPathW(group, caption));
    }
    if (r.startup) {
        const String startup =
            SpecialFolderPath(st.allUsers ? SpecialFolder::CommonStartup : SpecialFolder::Startup);
        MakeLink(st, r, Place::Startup, JoinPathW(startup, caption));
    }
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
    name = NameOfLink(st, name);
    String path;
    path.FormatW(u"%c:\\%s.lnk", DriveLetterOf(installDir), name.WStr());
    String target, arguments;
    SplitLinkCommand(command, true, target, arguments);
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
    const String name = s.TaskbarPinName.IsEmpty() ? s.ProductName : NameOfLink(st, s.TaskbarPinName);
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
    LogFormatW(u"Pin to taskbar(%s): %s\r\n", program.WStr(), pinned ? u"OK" : u"FAIL");
    if (!pinned) LogFormatW(u"%s\r\n", reason.WStr());
    DeleteFileW(reinterpret_cast<const wchar_t*>(link.WStr()));
    st.Record(PinnedLinkPath(SpecialFolderPath(SpecialFolder::AppData), name), kRemoveFile);
}

} // namespace

void InstallShortcuts(InstallState& state) {
    const InstallSettings& s = state.settings;
    LinkStage st{state, s, s.ShortcutMode == 1, s.Has(pf::kLogInstalledFiles), {}, {}};
    Vector<LinkRequest> requests = CollectRequests(st);
    AddUninstallerRequests(st, requests);
    AddLogRequest(st, requests);
    const bool portable = state.folders.portable;
    if (!requests.IsEmpty() && !(portable && s.Has(pf2::kNoShortcutsOnRemovable))) {
        if (st.logged) LogText("\r\n");
        st.desktopFolderName = s.DesktopFolderName;
        if (st.desktopFolderName.IsEmpty() && s.Has(pf2::kEmptyDesktopFolderIsProduct))
            st.desktopFolderName = s.ProductName;
        for (int32_t i = 0; i < requests.Count(); i++)
            MakeLinks(st, requests[i]);
    }
    if (portable) MakeRootShortcut(st);
    PinToTaskbar(st);
}

} // namespace vd
