// [[files]]: what the package installs. Each entry names a file, a folder or a glob
// and says how its files install: kind, overwrite rule, destination, attributes,
// stamps and shortcut fields. A file that a later entry names again (same place,
// same name) takes that entry's options, where the first entry listed it.
#include "project_context.h"

#include "package/file_record.h"

#include <algorithm>
#include <map>

namespace vd::builder {

namespace {

// Turns the [[files]] entries into the package's file records. ReadFileSources reads an entry's
// options once, expands its source and makes one record per file, working out name, destination,
// info text and stamp from the options and the file itself. The records share one list in the
// project's input, and two maps keyed by lower-case paths decide whether a record is appended,
// replaces an earlier one or draws a warning. CheckPackageContents later walks that finished list,
// so it has to run after the files and the uninstall settings are read.
struct KindName {
    std::string_view name;
    FileKind kind;
};

constexpr KindName kKinds[] = {{"program", FileKind::Program},
                               {"shared", FileKind::Shared},
                               {"font", FileKind::Font},
                               {"autostart", FileKind::AutoStart},
                               {"system", FileKind::System},
                               {"com-server", FileKind::SystemComServer},
                               {"type-library", FileKind::SystemTypeLibrary},
                               {"versioned", FileKind::Versioned},
                               {"driver", FileKind::DriverInf},
                               {"msi", FileKind::MsiPackage},
                               {"control-panel", FileKind::ControlPanelApplet}};

FileKind ReadKind(TableReader& r) {
    auto name = r.Text("kind");
    if (!name) return FileKind::Program;
    for (auto& k : kKinds)
        if (k.name == *name) return k.kind;
    r.FailValue("kind", "\"" + *name +
                            "\" is not a file kind; use program, shared, font, autostart, "
                            "system, com-server, type-library, versioned, driver, msi or "
                            "control-panel");
}

// The reverse of ReadKind's lookup, for messages. Whatever ReadKind returns is in the table, so
// "?" shows only if a kind is used that has no row there.
std::string_view KindText(FileKind kind) {
    for (auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

// Decides both whether the "version" key is accepted and whether InfoFor fills in a version, so
// the two stay in step.
bool HasVersionRule(FileKind k) {
    return k == FileKind::System || k == FileKind::SystemComServer ||
           k == FileKind::SystemTypeLibrary || k == FileKind::Versioned;
}
bool HasShortcut(FileKind k) {
    return k == FileKind::Program || k == FileKind::AutoStart;
}

// Keys that only some kinds read; elsewhere they would be silently dropped.
void CheckKindKeys(TableReader& r, FileKind kind) {
    struct Rule {
        const char* key;
        bool (*applies)(FileKind);
        const char* kinds;
    };
    static const Rule kRules[] = {
        {"version", HasVersionRule, "system, com-server, type-library and versioned"},
        {"font_name", [](FileKind k) { return k == FileKind::Font; }, "font"},
        {"applet_name", [](FileKind k) { return k == FileKind::ControlPanelApplet; },
         "control-panel"},
        {"msi_ui_level", [](FileKind k) { return k == FileKind::MsiPackage; }, "msi"},
        {"remove_msi_on_uninstall", [](FileKind k) { return k == FileKind::MsiPackage; }, "msi"},
        {"shortcut", HasShortcut, "program and autostart"},
        {"desktop_shortcut", HasShortcut, "program and autostart"},
        {"start_menu_shortcut", HasShortcut, "program and autostart"},
        {"shortcut_icon", HasShortcut, "program and autostart"},
        {"shortcut_arguments", HasShortcut, "program and autostart"},
        {"shortcut_working_folder", HasShortcut, "program and autostart"},
    };
    // Only the key's presence counts here, not its value: "desktop_shortcut = false" on a font
    // fails too.
    for (auto& rule : kRules)
        if (r.Has(rule.key) && !rule.applies(kind))
            r.FailKey(rule.key, "\"" + std::string(rule.key) + "\" applies only to " + rule.kinds +
                                    " files, not to " + std::string(KindText(kind)) + " files");
}

std::uint32_t ReadAttributes(TableReader& r) {
    static const std::pair<std::string_view, std::uint32_t> kAttributes[] = {
        {"read-only", 0x1}, {"hidden", 0x2},      {"system", 0x4},
        {"archive", 0x20},  {"temporary", 0x100}, {"offline", 0x1000}};
    auto names = r.TextList("attributes");
    // An absent list and an empty one differ: the first gives kKeepAttributes, the second gives 0,
    // no attribute bits at all. ["read-only", "hidden"] gives 0x1 | 0x2 = 0x3.
    if (!names) return kKeepAttributes;
    std::uint32_t bits = 0;
    for (auto& name : *names) {
        auto found = std::find_if(std::begin(kAttributes), std::end(kAttributes),
                                  [&](auto& a) { return a.first == name; });
        if (found == std::end(kAttributes))
            r.FailValue("attributes", "\"" + name +
                                          "\" is not a file attribute; use read-only, "
                                          "hidden, system, archive, temporary or offline");
        bits |= found->second;
    }
    return bits;
}

std::uint32_t ReadMsiLevel(TableReader& r) {
    const toml::node* node = r.Node("msi_ui_level");
    // A plain number is taken as it is from 0 to 0xFFFF, so values without a name can be given. An
    // absent key falls through to Choice and becomes 3, the same as "basic".
    if (node && node->is_integer())
        return static_cast<std::uint32_t>(r.Integer("msi_ui_level", 3, 0, 0xFFFF));
    // The interface levels of Windows Installer.
    return r.Choice<std::uint32_t>(
        "msi_ui_level", 3,
        {{"default", 1}, {"none", 2}, {"basic", 3}, {"reduced", 4}, {"full", 5}});
}

// Options shared by every file of one entry.
struct EntryOptions {
    FileKind kind = FileKind::Program;
    std::uint32_t flags = 0;
    std::uint32_t attributes = kKeepAttributes;
    // Three states matter: empty takes the source's time, a default RecordStamp means no stamp,
    // and any other value is the date or time given.
    std::optional<RecordStamp> fixedStamp; // instead of the source's time
    std::string destination;               // backslashes, as written
    std::optional<std::string> version, fontName, appletName, caption;
    std::string icon, arguments, workingFolder;
    std::uint32_t msiLevel = 0;
};

// Whether a destination climbs out of the installation folder with "..": a relative
// one, or one below %InstallDir%. Other absolute destinations are meant to lie elsewhere.
bool LeavesInstallFolder(std::string_view destination) {
    constexpr std::string_view kInstallDir = "%installdir%";
    std::string lower(destination);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The test uses the lower-case copy, but the prefix is cut from the original; both have the
    // same length, so the offsets agree.
    if (lower.starts_with(kInstallDir))
        destination.remove_prefix(kInstallDir.size());
    else if (destination.starts_with('%') || destination.starts_with('\\') ||
             destination.find(':') != std::string_view::npos)
        return false;
    // Counts how deep the path is below the folder and stops once it goes above it. "a\..\b" goes
    // 1, 0, 1 and stays inside; "a\..\..\b" goes 1, 0, -1 and leaves. Empty parts, such as the one
    // before the backslash left by "%InstallDir%\x", and "." change nothing.
    int depth = 0;
    std::size_t start = 0;
    while (start <= destination.size()) {
        auto end = std::min(destination.find('\\', start), destination.size());
        auto part = destination.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        // After the last part, end equals the size, so start becomes size + 1 and the loop ends.
        start = end + 1;
    }
    return false;
}

EntryOptions ReadEntryOptions(const LoadContext& cx, TableReader& r) {
    EntryOptions o;
    o.kind = ReadKind(r);
    CheckKindKeys(r, o.kind);
    // The overwrite rule is one field of several bits, not separate flags: 12 is 4 | 8, so testing
    // bit 4 alone would match "keep-existing" as well as "skip".
    o.flags |= r.Choice<std::uint32_t>("overwrite", 0,
                                       {{"by-kind", 0},
                                        {"skip", 4},
                                        {"only-if-exists", 8},
                                        {"keep-existing", 12},
                                        {"unless-existing-newer", 16}});
    if (r.Bool("keep_on_uninstall", false)) o.flags |= kRecordNeverRemove;
    if (r.Bool("to_uninstall_folder", false)) o.flags |= kRecordInUninstallDir;
    if (r.Bool("desktop_shortcut", false)) o.flags |= kRecordDesktopShortcut;
    if (r.Bool("start_menu_shortcut", false)) o.flags |= kRecordStartMenuShortcut;
    // The key defaults to true, so the kind is tested first; without that test other kinds would
    // get the flag too.
    if (o.kind == FileKind::MsiPackage && r.Bool("remove_msi_on_uninstall", true))
        o.flags |= kRecordRemoveMsiPackage;
    o.attributes = ReadAttributes(r);
    o.destination = r.Text("destination", "");
    // Has to precede the checks below: LeavesInstallFolder splits at backslashes only, and would
    // take "../x" for a single harmless name.
    std::replace(o.destination.begin(), o.destination.end(), '/', '\\');
    CheckPathVariables(r, "destination", o.destination);
    if (LeavesInstallFolder(o.destination))
        cx.Warn(r.PlaceOfValue("destination"),
                "the destination \"" + o.destination + "\" leaves the installation folder");
    if ((o.flags & kRecordInUninstallDir) && !o.destination.empty())
        r.FailKey("to_uninstall_folder",
                  "\"to_uninstall_folder\" cannot be combined with a destination");
    // "stamp" is either one of two words or a TOML date and time, so the node's type picks the
    // reader. "source" and an absent key both leave fixedStamp empty.
    const toml::node* stamp = r.Node("stamp");
    if (stamp && stamp->is_string()) {
        auto how = r.Choice<int>("stamp", 0, {{"source", 0}, {"none", 1}});
        if (how == 1) o.fixedStamp = RecordStamp{};
    } else if (auto fixed = r.Stamp("stamp")) {
        o.fixedStamp = StampFrom<RecordStamp>(*fixed);
    }
    o.version = r.Text("version");
    o.fontName = r.Text("font_name");
    o.appletName = r.Text("applet_name");
    o.caption = r.Text("shortcut");
    o.icon = ReadNarrowPathBytes(r, "shortcut_icon");
    // Relies on the two shortcut flags having been set further up; the mask test would fail every
    // icon if it ran before them.
    if (!o.icon.empty() && !(o.flags & kRecordShortcutMask))
        r.FailKey("shortcut_icon",
                  "\"shortcut_icon\" needs desktop_shortcut or start_menu_shortcut");
    o.arguments = ReadNarrowPathBytes(r, "shortcut_arguments");
    o.workingFolder = ReadNarrowPathBytes(r, "shortcut_working_folder");
    if (o.kind == FileKind::MsiPackage) o.msiLevel = ReadMsiLevel(r);
    return o;
}

std::string Backslashed(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The file name without folders and its last extension: "bin/app.tool.exe" gives "app.tool". A
// name whose only dot comes first, such as ".profile", stays whole. Without a slash, npos + 1
// wraps to 0 and the full text is used.
std::string Stem(const std::string& relative) {
    auto name = relative.substr(relative.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Where the record goes and under what name, as the installer will join them (UTF-8).
struct Placement {
    std::string name, destination;

    // The installed path: below the kind's folder when relative.
    std::string Path() const {
        // A trailing backslash marks the destination as a folder, to which only the last part of
        // the name is added: "docs\" with "sub\a.txt" gives "docs\a.txt". Without one, the
        // destination is already the full path, file name included. Identity applies the same rule
        // and must change along with this.
        if (destination.empty()) return name;
        if (destination.back() != '\\') return destination;
        return destination + name.substr(name.find_last_of('\\') + 1);
    }
};

Placement PlaceFile(const EntryOptions& o, SourceShape shape, const SourceFile& source) {
    Placement p{Backslashed(source.relative), {}};
    if (o.destination.empty()) return p;
    // For a single file, a destination without a backslash is a new name: "new.exe" renames it in
    // the kind's folder. "bin\" moves it under its old name, and "bin\new.exe" does both. The same
    // text "docs" is thus a file name here but a folder for a glob or folder source.
    if (shape == SourceShape::File) {
        if (o.destination.find('\\') == std::string::npos)
            p.name = o.destination;
        else
            p.destination = o.destination;
        return p;
    }
    // Many files: the destination is a folder, and each keeps its subfolder below it.
    std::string folder = o.destination;
    if (folder.back() != '\\') folder += '\\';
    auto slash = source.relative.find_last_of('/');
    // The subfolder has to go into the destination because the join keeps only the last part of
    // the name. With destination "docs", "sub/a.txt" gets "docs\sub\", which Path joins to
    // "docs\sub\a.txt".
    if (slash != std::string::npos) folder += Backslashed(source.relative.substr(0, slash)) + "\\";
    p.destination = folder;
    return p;
}

// The folder a kind's relative paths lie in, as a variable.
std::string_view KindFolder(const EntryOptions& o) {
    // The uninstall folder flag wins over the kind, so a font with it does not go to the font
    // folder. Identity groups the kinds the same way, and the two must agree.
    if (o.flags & kRecordInUninstallDir) return "%UninstallDir%";
    switch (o.kind) {
    case FileKind::Shared:
        return "%SharedDir%";
    case FileKind::Font:
        return "%FontDir%";
    case FileKind::System:
    case FileKind::SystemComServer:
    case FileKind::SystemTypeLibrary:
        return "%SystemDir%";
    default:
        return "%InstallDir%";
    }
}

// The record has one info text whose meaning depends on the kind: a shortcut's caption, a font's
// name, an applet's name or a version. Values given in the project win over those read from the
// file. A font without a readable name is an error, while a missing file version only leaves the
// text empty.
std::string InfoFor(TableReader& r, const EntryOptions& o, const SourceFile& source) {
    switch (o.kind) {
    case FileKind::Program:
    case FileKind::AutoStart:
        // A program has a caption only when it gets a shortcut; an autostart file has one
        // regardless.
        if (o.kind == FileKind::Program && !(o.flags & kRecordShortcutMask)) return {};
        return o.caption.value_or(Stem(source.relative));
    case FileKind::Font:
        if (o.fontName) return *o.fontName;
        if (auto name = ReadFontDisplayName(source.path)) return *name;
        r.FailValue("source", "cannot read the font name of \"" + source.path.generic_string() +
                                  "\"; give it as font_name");
    case FileKind::ControlPanelApplet:
        return o.appletName.value_or("");
    default:
        if (!HasVersionRule(o.kind)) return {};
        if (o.version) return *o.version;
        return ReadPeFileVersion(source.path).value_or("");
    }
}

PackageFile MakeRecord(const LoadContext& cx, TableReader& r, const EntryOptions& o,
                       SourceShape shape, const SourceFile& source) {
    // Comes first because the steps below treat the relative name as UTF-8, for the Windows name
    // check and the conversion to a narrow path.
    if (!IsValidUtf8(source.relative))
        r.FailValue("source",
                    "the file name \"" + source.path.generic_string() + "\" is not UTF-8");
    if (auto problem = WindowsNameProblem(source.relative); !problem.empty())
        r.FailValue("source", source.path.generic_string() + ": " + problem);
    PackageFile f;
    f.source = source.path;
    f.kind = static_cast<std::uint32_t>(o.kind);
    f.flags = o.flags;
    f.attributes = o.attributes;
    f.stamp = o.fixedStamp.value_or(source.stamp);
    Placement place = PlaceFile(o, shape, source);
    // The length is checked on the joined path, still in UTF-8, and the error points at the key
    // the path came from: the destination if given, otherwise the source.
    CheckInstalledPath(cx, r, o.destination.empty() ? "source" : "destination", place.Path(),
                       KindFolder(o));
    f.name = ToNarrowPath(place.name);
    if (!place.destination.empty()) f.destination = ToNarrowPath(place.destination);
    f.info = InfoFor(r, o, source);
    f.iconPath = o.icon;
    f.arguments = o.arguments;
    f.workingFolder = o.workingFolder;
    f.msiLevel = o.msiLevel;
    return f;
}

// Same folder, same destination and same name mean the same installed file.
std::string Identity(const PackageFile& f) {
    auto kind = static_cast<FileKind>(f.kind);
    std::string where = (f.flags & kRecordInUninstallDir) ? "uninstall"
                        : kind == FileKind::Shared        ? "shared"
                        : kind == FileKind::Font          ? "fonts"
                        : kind == FileKind::System || kind == FileKind::SystemComServer ||
                                kind == FileKind::SystemTypeLibrary
                            ? "system"
                            : "install";
    // The path the installer will write, below that folder.
    std::string path = f.name;
    if (!f.destination.empty())
        path = f.destination.back() == '\\'
                   ? f.destination + f.name.substr(f.name.find_last_of('\\') + 1)
                   : f.destination;
    std::string id = where + "|" + path;
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

// Identity's text with the installation folder's variable taken off.
std::string InstalledPath(std::string identity) {
    constexpr std::string_view kInstall = "install|%installdir%\\";
    // Keeps the 8 characters of "install|" and erases the 13 of "%installdir%\", so
    // "install|%installdir%\a.exe" becomes "install|a.exe". The match is on lower case, so the
    // input has to come from Identity.
    if (identity.starts_with(kInstall)) identity.erase(8, kInstall.size() - 8);
    return identity;
}

} // namespace

void CheckPackageContents(LoadContext& cx, const std::string& shown) {
    const auto& files = cx.project.input.files;
    if (files.empty()) cx.Warn({shown}, "the project installs no files: add a [[files]] entry");
    // Paths below the installation folder, as Identity writes them.
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    };
    std::string uninstallFolder = lower(cx.limits.uninstallSubfolder);
    // An empty subfolder puts these files directly in the installation folder, where a leading
    // backslash would keep the paths from matching.
    if (!uninstallFolder.empty()) uninstallFolder += '\\';
    std::vector<std::string> installed;
    for (const PackageFile& f : files) {
        std::string id = InstalledPath(Identity(f));
        // The words before the bar contain none themselves, so the first bar is the right place to
        // split.
        auto bar = id.find('|');
        std::string where = id.substr(0, bar), path = id.substr(bar + 1);
        // Shared, font and system files lie outside the installation folder and are left out, as
        // the targets are compared only below it.
        if (where == "install") installed.push_back(path);
        if (where == "uninstall") installed.push_back(uninstallFolder + path);
    }
    if (cx.settings.Has(pf::kUninstallSupport))
        installed.push_back(uninstallFolder + lower(cx.limits.uninstaller));
    CheckInstalledTargets(cx, installed);
}

void ReadFileSources(LoadContext& cx, TableReader& root) {
    auto& files = cx.project.input.files;
    struct Seen {
        std::size_t index;
        SourcePlace at; // the entry that listed it
    };
    // Maps Identity to the record's position in files. Positions stay valid because records are
    // appended or replaced, not removed.
    std::map<std::string, std::size_t> seen;
    // By the installed path, also where Identity spells it two ways ("a.exe" and
    // "%InstallDir%\\a.exe"), for the warning only: the records stay as they were.
    std::map<std::string, Seen> placed;
    root.ForEachTable("files", 100000, [&](TableReader& r, std::size_t) {
        auto source = r.Text("source");
        if (!source)
            r.FailMissing("source",
                          "a [[files]] entry needs a \"source\": a file, a folder or a glob");
        auto exclude = r.TextList("exclude").value_or(std::vector<std::string>{});
        EntryOptions options = ReadEntryOptions(cx, r);
        SourceMatch match;
        try {
            match = ExpandSource(cx.project.folder, *source, exclude, cx.sources);
        } catch (const SourceError& e) {
            r.FailValue("source", e.what());
        }
        for (const std::string& skipped : match.skipped)
            cx.Warn(r.PlaceOfValue("source"), skipped + ", not a file; it is left out");
        // The caption would otherwise be given to every file of the entry, making several links
        // with one name.
        if (options.caption && match.files.size() > 1)
            r.FailKey("shortcut", "\"shortcut\" names one link, but this source gives " +
                                      std::to_string(match.files.size()) + " files");
        for (auto& file : match.files) {
            PackageFile record = MakeRecord(cx, r, options, match.shape, file);
            auto place = r.PlaceOfValue("source");
            // For a new path this inserts an empty Seen, whose index means nothing until the end
            // of the loop body fills it in. It may be read only when first is false.
            auto [other, first] = placed.try_emplace(InstalledPath(Identity(record)));
            // The same file named again takes the later options; another file there
            // is more likely a mistake.
            if (!first) {
                // This reference points into files, so it must not be used after the push_back
                // below, which can move the elements.
                const PackageFile& earlier = files[other->second.index];
                if (earlier.source.lexically_normal() != record.source.lexically_normal())
                    cx.Warn(place, "\"" + record.source.generic_string() + "\" installs where \"" +
                                       earlier.source.generic_string() + "\" (line " +
                                       std::to_string(other->second.at.line) +
                                       ") does; the later one is kept");
            }
            auto [at, added] = seen.emplace(Identity(record), files.size());
            if (added)
                files.push_back(std::move(record));
            else
                files[at->second] = std::move(record);
            // Updated for new and repeated paths alike, so the next clash is compared with the
            // latest record and names the line of its entry.
            other->second = {at->second, place};
        }
    });
}

} // namespace vd::builder
