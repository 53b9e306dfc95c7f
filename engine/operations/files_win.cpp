// The file loop: every record of the data area to its destination, with the
// overwrite rules, the removal records and the lists of later operations.
#include "operations/files.h"

#include <windows.h>

#include "core/file.h"
#include "core/fileversion.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/syserror.h"
#include "core/sysfolders.h"
#include "core/win.h"
#include "operations/deferred_close.h"
#include "operations/files_rules.h"
#include "operations/install_state.h"
#include "operations/progress.h"
#include "operations/uninstall_registration.h"
#include "operations/variables.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "records/install_log.h"
#include "records/uninstall_data.h"

namespace vd {

namespace {

constexpr uint32_t kPumpIntervalMs = 25;

// What every record of one loop shares.
struct LoopContext {
    const InstallSettings& settings;
    InstallState& state;
    const String& installDir;
    const InstallFolders& folders;
    FileLists& lists;
    String systemDir;
    String fontsDir;
    // Shared files go here; without a shared folder (no uninstall support) they
    // are ordinary files of the installation folder, not of the current folder.
    String sharedBase;
    // The last folder made or found for a record: records come folder by
    // folder, and asking the system again for each of them costs a round trip.
    String knownFolder;
    // Closes the written files on its helper thread while the loop goes on.
    DeferredCloser closer;
    uint32_t lastPump = 0;
};

// Where one record goes.
struct Placement {
    String name; // UTF-16, after a renaming override
    String path; // full destination path
    bool makeFolder = false;
};

Placement Place(LoopContext& cx, const FileRecord& r) {
    Placement p;
    p.name = Utf16FromNarrowForm(r.name.CStr(), r.name.Length());
    String override = Utf16FromNarrowForm(r.destination.CStr(), r.destination.Length());
    ApplyRenameOverride(p.name, override);
    const FileKind kind = r.Kind();
    if (kind == FileKind::Shared && cx.folders.portable && HasNonBlank(cx.settings.SharedSubdir))
        override.Clear();
    if (!override.IsEmpty()) {
        ExpandVariables(cx.state.variables, override);
        const String& base = kind == FileKind::Shared ? cx.sharedBase : cx.installDir;
        p.path = ResolveOverride(override, base, p.name);
        p.makeFolder = true;
        return p;
    }
    if (r.flags & kRecordInUninstallDir) {
        p.path = JoinPathW(cx.folders.uninstallDir, p.name);
        return p;
    }
    switch (kind) {
    case FileKind::Shared:
        p.path = JoinPathW(cx.sharedBase, p.name);
        break;
    case FileKind::Font:
        p.path = JoinPathW(cx.fontsDir, p.name);
        if (!(r.flags & kRecordNeverRemove))
            AppendFontEntry(cx.lists.fonts, r.info, NarrowForm(p.name.WStr(), p.name.LengthW()));
        break;
    case FileKind::System:
    case FileKind::SystemComServer:
    case FileKind::SystemTypeLibrary:
        p.path = JoinPathW(cx.systemDir, p.name);
        break;
    default:
        p.path = JoinPathW(cx.installDir, p.name);
        p.makeFolder = true;
        break;
    }
    return p;
}

void ShowProgressOf(LoopContext& cx, const Placement& p) {
    if (cx.settings.Has(pf::kProgressWithoutPaths) || p.name.EqualsW(u"b/0@+"))
        cx.state.progress.StatusText(Msg::kInstallingFiles);
    else
        cx.state.progress.StatusDetail(p.path);
}

void JoinLists(LoopContext& cx, const FileRecord& r, const String& path) {
    const FileKind kind = r.Kind();
    if (!IsCountedKind(kind)) return;
    SharedFile& f = cx.lists.sharedFiles.Append();
    f.path = NarrowForm(path.WStr(), path.LengthW());
    f.marker = SharedFileMarker(kind, r.flags);
    if (kind == FileKind::SystemComServer) cx.lists.comServers.Append(path);
    if (kind == FileKind::SystemTypeLibrary) cx.lists.typeLibraries.Append(path);
}

// Only what the rules will look at is read from the disk.
ExistingFile LookAtDestination(const FileRecord& r, const String& path) {
    ExistingFile e;
    const ReplacementRule rule = ReplacementRuleOf(r.Kind());
    const OverwriteMode mode = r.Overwrite();
    const bool modeLooks = mode == OverwriteMode::OnlyIfExists ||
                           mode == OverwriteMode::NeverOverwrite ||
                           mode == OverwriteMode::UnlessExistingNewer;
    if (!modeLooks && rule == ReplacementRule::Always) return e;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(W(path.WStr()), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        e.exists = e.stampKnown = true;
        const uint64_t t = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime;
        e.stamp = StampFromFileTime(t);
    } else {
        // Locked or denied files still count as present; their time is unknown.
        e.exists = FileExists(path.WStr());
    }
    if (e.exists && rule == ReplacementRule::VersionThenDate && HasNonBlank(r.info)) {
        const String version = FileVersionTextW(path);
        e.version = NormalizeFileVersion(Utf8FromUtf16(version.WStr(), version.LengthW()));
    }
    return e;
}

// Before the write: removable kinds are known to the uninstaller before
// they are written, so a failed write is still removed.
void RecordFileRemoval(LoopContext& cx, const FileRecord& r, const String& path) {
    if (!(r.flags & kRecordNeverRemove) && IsRemovableKind(r.Kind()))
        cx.state.uninstallData.RecordRemovalW(path, kRemoveFile);
}

// A level of the folder (or above it) that exists as a file.
bool FileBlocksFolder(const String& folder) {
    for (String level(folder); level.LengthW() > 3; level = ParentPathW(level)) {
        const uint32_t attributes = FileAttributes(level.WStr());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    return false;
}

// False when the folder could not be made: the record is not installed.
bool MakeFolderFor(LoopContext& cx, const FileRecord& r, const String& path) {
    String folder = FolderWithBackslash(path);
    if (folder.IsEmpty() || SameFolder(folder, cx.installDir)) return true;
    RemoveTrailingBackslashW(folder);
    if (folder != cx.knownFolder && !cx.state.undo.MakeFolder(folder)) {
        const DWORD error = GetLastError();
        const String reason =
            FileBlocksFolder(folder)
                ? String(u"Cannot create directory because there is a file with the same name.")
                : SystemErrorText(error);
        String text;
        text.FormatW(u"%s %s\r\n%s\r\n\r\nNot installed: %s\r\n\r\n",
                     Message(Msg::kCannotCreateFolder).WStr(), folder.WStr(), reason.WStr(),
                     path.WStr());
        String ansi;
        CodePageFromUtf16(ansi, text.WStr(), text.LengthW(), kCodePageAnsi, "?", kNoBestFit);
        cx.state.errors.Append(ansi);
        return false;
    }
    cx.knownFolder = folder;
    const FileKind kind = r.Kind();
    if (!(r.flags & kRecordNeverRemove) && (IsRemovableKind(kind) || kind == FileKind::Shared))
        cx.state.uninstallData.RecordRemovalW(folder, kRemoveFolder);
    return true;
}

void RequestShortcut(LoopContext& cx, const FileRecord& r, const String& path) {
    const FileKind kind = r.Kind();
    const bool wanted = kind == FileKind::AutoStart ||
                        (kind == FileKind::Program && (r.flags & kRecordShortcutMask));
    if (!wanted) return;
    ShortcutRequest& s = cx.lists.shortcuts.Append();
    s.desktop = (r.flags & kRecordDesktopShortcut) != 0;
    s.startMenu = (r.flags & kRecordStartMenuShortcut) != 0;
    s.startup = kind == FileKind::AutoStart;
    s.neverRemove = (r.flags & kRecordNeverRemove) != 0;
    s.target = path;
    s.caption = r.info;
    s.icon = r.iconPath;
    s.arguments = r.arguments;
    s.workingFolder = r.workingFolder;
}

String LowerAsciiLetters(const String& path) {
    String out(path);
    for (int32_t i = 0; i < out.LengthW(); i++) {
        const char16_t c = out.GetW(i);
        if (c >= u'A' && c <= u'Z') out.SetW(i, char16_t(c + 32));
    }
    return out;
}

// Kinds the loop hands to a follow-up right after writing them: it opens the
// file, and what it starts may change the disk.
bool HandedOnAfterWrite(FileKind kind) {
    return kind == FileKind::Font || kind == FileKind::MsiPackage ||
           kind == FileKind::ControlPanelApplet;
}

void AfterWrite(LoopContext& cx, const FileRecord& r, const Placement& p) {
    if (cx.settings.Has(pf::kLogInstalledFiles)) {
        String line = FileNamePart(p.name);
        line.AppendW(u" >>> ");
        line.Append(p.path);
        line.AppendW(u"\r\n");
        LogTextW(line);
    }
    // What these start may change the disk; the next folder is asked for again.
    if (HandedOnAfterWrite(r.Kind())) cx.knownFolder.Clear();
    switch (r.Kind()) {
    case FileKind::Font:
        cx.state.progress.StatusRegistering(FileNamePart(p.name));
        if (cx.state.followUps.RegisterFont(p.path, r)) cx.lists.fontsRegistered++;
        break;
    case FileKind::DriverInf:
        cx.lists.drivers.Append(p.path);
        break;
    case FileKind::MsiPackage:
        cx.state.followUps.InstallMsiPackage(cx.state, p.path, r);
        break;
    case FileKind::ControlPanelApplet:
        cx.state.followUps.RegisterApplet(cx.state, p.path, r);
        break;
    default:
        break;
    }
    cx.lists.writtenFiles.Append(LowerAsciiLetters(p.path));
}

void InstallRecord(LoopContext& cx, const FileRecord& r) {
    // An unknown kind is a damaged package whatever its destination says.
    if (!IsValidFileKind(r.kind)) CorruptPackage(kErrorFileKind);
    const Placement p = Place(cx, r);
    ShowProgressOf(cx, p);
    JoinLists(cx, r, p.path);
    if (r.Overwrite() == OverwriteMode::SkipAlways) return;
    // A path written a moment ago may still be open on the helper thread.
    const uint32_t pathHash = PathHash(p.path);
    if (cx.closer.MayStillBeOpen(pathHash)) cx.closer.CloseHandedFiles();
    const OverwriteDecision d = DecideOverwrite(r, p.path, LookAtDestination(r, p.path));
    if (!d.logLine.IsEmpty()) LogTextW(d.logLine);
    if (!d.write) {
        if (d.recordRemoval) RecordFileRemoval(cx, r, p.path);
        return;
    }
    RequestShortcut(cx, r, p.path);
    if (p.makeFolder && !MakeFolderFor(cx, r, p.path)) return;
    RecordFileRemoval(cx, r, p.path);
    bool registered = false;
    FileData data{r.streamed ? nullptr : r.Data(), r.dataSize};
    if (WriteInstalledFile(cx.state.settings, p.path, data, r.stamp, cx.state.errors, r.attributes,
                           d.existed, &registered,
                           HandedOnAfterWrite(r.Kind()) ? nullptr : &cx.closer, &cx.state.undo))
        AfterWrite(cx, r, p);
}

void AfterLastRecord(LoopContext& cx) {
    cx.closer.Stop(); // what follows may open the files
    FinishDataArea();
    cx.state.undo.SetCloser(nullptr);
    cx.state.undo.Keep(); // the package is read to its end: the files stay
    cx.state.progress.Progress(91);
    cx.state.progress.StatusText(Msg::kInstallingFiles);
    if (cx.lists.fontsRegistered > 0) cx.state.followUps.BroadcastFontChange();
    cx.state.followUps.CleanPendingRenames(cx.lists.writtenFiles);
    cx.state.progress.Progress(92);
    InstallOutcome& outcome = cx.state.outcome;
    if (cx.settings.Has(pf::kUninstallSupport))
        RaiseSharedDllCounts(cx.lists.sharedFiles, outcome.sharedFiles, cx.state.errors);
    outcome.fonts = cx.lists.fonts;
    cx.state.progress.Progress(93);
}

} // namespace

void InstallFiles(InstallState& state) {
    const InstallFolders& folders = state.folders;
    const String& installDir = state.variables.installDir;
    LoopContext cx{state.settings,
                   state,
                   installDir,
                   folders,
                   state.files,
                   SystemFolder(),
                   SpecialFolderPath(SpecialFolder::Fonts),
                   folders.sharedDir.IsEmpty() ? installDir : folders.sharedDir,
                   String(),
                   {}};
    state.undo.SetCloser(&cx.closer);
    const int64_t count = OwnPackageHeader().recordCount;
    for (int64_t i = 0; i < count; i++) {
        FileRecord record;
        NextFileRecord(&record);
        cx.state.progress.Progress(int(28 + i * 62 / count));
        // Often enough to keep the windows painting; each look at the queue
        // is a round trip to the system.
        const uint32_t now = GetTickCount();
        if (i == 0 || TickDistance(now, cx.lastPump) >= kPumpIntervalMs) {
            cx.lastPump = now;
            PumpPendingMessages();
        }
        InstallRecord(cx, record);
        EndRecordData(); // a streamed record's sum, once its file is written
    }
    AfterLastRecord(cx);
}

} // namespace vd
