#pragma once
// What the readers of the project's sections share while one file loads.
#include "project.h"
#include "project_text.h"
#include "sources.h"
#include "toml_reader.h"

#include "package/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vd::builder {

// Windows' limits: the name of a registry key (one level of its path) or value, and a
// path (MAX_PATH less its terminating NUL).
inline constexpr std::size_t kMaxRegistryName = 255;
inline constexpr std::size_t kMaxWindowsPath = 259;

// What the length checks need from the sections read before them, as UTF-8.
struct LimitFacts {
    std::string productName, version;
    std::string folder; // [install] folder as written; empty: the default
    std::string uninstallSubfolder = "uninstall", uninstaller = "uninstall.exe";
    SourcePlace productNameAt;
    std::optional<SourcePlace> folderAt;
};

// A path the installer starts or links to, to be checked against the installed files.
struct InstalledTarget {
    SourcePlace place;
    std::string path; // as written, variables and all
    std::string what; // "the shortcut's target"
};

struct LoadContext {
    Project& project;
    InstallSettings& settings;
    const LoadOptions& options;
    Diagnostics& diagnostics;
    SourceOptions sources;
    // Hashed once the whole file is read, when the salt choice is known.
    std::optional<std::string> password;
    bool randomKeys = false;
    std::optional<SourcePlace> masterFolderAt; // install folder "<master>", checked with [master]
    // Language names in package order, for the associations' language check.
    std::vector<std::string> languageNames;
    LimitFacts limits;
    std::vector<InstalledTarget> installedTargets;

    std::optional<std::string> Environment(const std::string& name) const;
    // Reports something the build goes on with, at `place`.
    void Warn(const SourcePlace& place, const std::string& text) const;

    // The bytes of a file named by `key`, resolved against the project folder; errors
    // point at the value. nullopt when the key is absent.
    std::optional<std::vector<std::uint8_t>> ReadNamedFile(TableReader& r, std::string_view key,
                                                           std::uint64_t maxBytes) const;
    // The same for an icon (.ico), checked to be one.
    String ReadIcon(TableReader& r, std::string_view key) const;
};

// Runs `read` on the table `key` of `root` (an empty one when absent, so defaults
// apply), then rejects the keys it did not ask for.
template <class Read> void WithSection(TableReader& root, std::string_view key, Read read) {
    static const toml::table empty;
    std::string label = "[" + std::string(key) + "]";
    auto found = root.Table(key, label);
    TableReader reader =
        found ? *found : TableReader(empty, label, root.file(), root.diagnostics());
    read(reader);
    reader.Finish();
}

// Sets a flag bit from a boolean key.
template <class Flag>
void FlagKey(InstallSettings& s, TableReader& r, std::string_view key, Flag flag, bool fallback) {
    s.Set(flag, r.Bool(key, fallback));
}
template <class Flag>
void InverseFlagKey(InstallSettings& s, TableReader& r, std::string_view key, Flag flag,
                    bool fallback) {
    s.Set(flag, !r.Bool(key, fallback));
}

// Sections of the project file, each in its own reader. Every reader asks for every
// key it knows, so TableReader::Finish can reject the rest.
void ReadProductSection(LoadContext& cx, TableReader& root);
void ReadInstallSection(LoadContext& cx, TableReader& root);
void ReadExistingSection(LoadContext& cx, TableReader& root);
void ReadUninstallSection(LoadContext& cx, TableReader& root);
void ReadFinishSection(LoadContext& cx, TableReader& root);
void ReadShortcutSections(LoadContext& cx, TableReader& root);
void ReadPortableSection(LoadContext& cx, TableReader& root);
void ReadPackageSection(LoadContext& cx, TableReader& root);
void ReadBatchSection(LoadContext& cx, TableReader& root);
void ReadWizardSection(LoadContext& cx, TableReader& root);
void ReadBackgroundSection(LoadContext& cx, TableReader& root);
void ReadListSections(LoadContext& cx, TableReader& root);
void ReadTextPages(LoadContext& cx, TableReader& root);
void ReadFileSources(LoadContext& cx, TableReader& root);
void ReadSigningSection(LoadContext& cx, TableReader& root);
void ReadLanguages(LoadContext& cx, TableReader& root);

// "\HKLM\Software\X" from "HKLM\Software\X", "\hklm\...", "HKEY_LOCAL_MACHINE\..."; with
// allUsers the "\HKAU\" prefix of every user's hive is accepted too. Fails at the value.
std::string RegistryPath(TableReader& r, std::string_view key, const std::string& path,
                         bool allUsers);

// A TOML date and time as the package's six numbers (DateTime or RecordStamp): a
// missing date leaves month 0, a missing time hour -1.
template <class Stamp> Stamp StampFrom(const TomlStamp& t) {
    Stamp stamp;
    if (t.hasDate) stamp.year = t.year, stamp.month = t.month, stamp.day = t.day;
    if (t.hasTime) stamp.hour = t.hour, stamp.minute = t.minute, stamp.second = t.second;
    return stamp;
}

// Length checks (project_limits.cpp); each fails at `key`. `what` names the name in
// the message ("key name", "value name").
void CheckRegistryName(TableReader& r, std::string_view key, std::string_view name,
                       const char* what);
// Each level of a key path ("Vendor\App", "\HKLM\Software\Vendor").
void CheckRegistryKeyNames(TableReader& r, std::string_view key, std::string_view path);
// The default installation folder with its variables at typical values, such as
// "C:\Program Files (x86)\App"; nullopt when the installer reads it from elsewhere.
std::optional<std::string> TypicalInstallFolder(const LoadContext& cx);
// A file's installed path (`path` relative to the folder `base`, such as "%InstallDir%",
// or a full one, with variables) must fit a Windows path.
void CheckInstalledPath(const LoadContext& cx, TableReader& r, std::string_view key,
                        std::string_view path, std::string_view base);
// The product's uninstall key and the uninstaller's files in the default folder; after
// [uninstall] is read.
void CheckInstallFolderLimits(const LoadContext& cx);

// Warnings (project_warnings.cpp). The program a command line starts: its first word,
// or what its opening quotes hold.
std::string LaunchedProgram(std::string_view command);
// Warns of each target below %InstallDir% that is none of `installed` (paths below
// the installation folder, lower case, backslashes).
void CheckInstalledTargets(const LoadContext& cx, const std::vector<std::string>& installed);
// After every section: a package without files, and targets no file installs.
void CheckPackageContents(LoadContext& cx, const std::string& shown);

// "#RRGGBB" as a Windows colour value (0x00BBGGRR).
std::uint32_t ReadColor(TableReader& r, std::string_view key, std::uint32_t fallback);

} // namespace vd::builder
