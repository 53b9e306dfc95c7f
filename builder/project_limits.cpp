// The lengths Windows takes, checked while the project loads so that an installer
// never fails at a name it cannot make: registry key and value names of at most 255
// characters, paths of at most 259 (MAX_PATH less its terminating NUL).
//
// Installation paths hold variables whose values only the target machine knows; they
// are taken at their usual length on an English 64-bit Windows with an 8-letter user
// name (the table below), and the installation folder at its default. docs/project-file.md
// states the same assumptions.
#include "project_context.h"

#include <algorithm>
#include <cctype>

namespace vd::builder {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A long text cut to its ends, so a message stays readable.
std::string Shortened(std::string_view text) {
    auto points = CodePoints(text);
    if (points.size() <= 80) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < 40; ++i)
        AppendUtf8(out, points[i]);
    out += "...";
    for (std::size_t i = points.size() - 30; i < points.size(); ++i)
        AppendUtf8(out, points[i]);
    return out;
}

std::string ProgramFiles(const LoadContext& cx) {
    // A 32-bit installer on 64-bit Windows, the common case, gets the longer folder.
    return cx.settings.Bitness == 1 ? "C:\\Program Files" : "C:\\Program Files (x86)";
}

bool IsRelative(std::string_view path) {
    return !path.empty() && path[0] != '\\' && path[0] != '%' &&
           path.find(':') == std::string_view::npos;
}

// The value a variable typically has; empty for one the builder cannot guess.
std::string TypicalValue(const LoadContext& cx, const std::string& lowerName) {
    static const std::pair<const char*, const char*> kFixed[] = {
        {"programsdir32", "C:\\Program Files (x86)"},
        {"programsdir64", "C:\\Program Files"},
        {"commondir32", "C:\\Program Files (x86)\\Common Files"},
        {"commondir64", "C:\\Program Files\\Common Files"},
        {"windir", "C:\\Windows"},
        {"systemdir", "C:\\Windows\\SysWOW64"},
        {"fontdir", "C:\\Windows\\Fonts"},
        {"appdataalldir", "C:\\ProgramData"},
        {"appdatadir", "C:\\Users\\Username\\AppData\\Roaming"},
        {"documentdir", "C:\\Users\\Username\\Documents"},
        {"desktopdir", "C:\\Users\\Username\\Desktop"},
        {"temp", "C:\\Users\\Username\\AppData\\Local\\Temp"},
        {"bootdrive", "C:"},
        {"installdrive", "C:"},
    };
    for (auto& [name, value] : kFixed)
        if (lowerName == name) return value;
    if (lowerName == "programsdir") return ProgramFiles(cx);
    if (lowerName == "commondir") return ProgramFiles(cx) + "\\Common Files";
    if (lowerName == "productname") return cx.limits.productName;
    if (lowerName == "version") return cx.limits.version;
    if (lowerName == "installdir") return TypicalInstallFolder(cx).value_or("");
    if (lowerName == "uninstalldir") {
        auto folder = TypicalInstallFolder(cx);
        if (!folder) return {};
        return cx.limits.uninstallSubfolder.empty() ? *folder
                                                    : *folder + "\\" + cx.limits.uninstallSubfolder;
    }
    return {};
}

// `path` with each %Variable% at its typical value.
std::string Expanded(const LoadContext& cx, std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size();) {
        auto end = path[i] == '%' ? path.find('%', i + 1) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out += path[i++];
            continue;
        }
        out += TypicalValue(cx, Lower(path.substr(i + 1, end - i - 1)));
        i = end + 1;
    }
    return out;
}

std::size_t Characters(std::string_view utf8) {
    return ToUtf16(utf8).size(); // Windows counts UTF-16 units
}

} // namespace

void CheckRegistryName(TableReader& r, std::string_view key, std::string_view name,
                       const char* what) {
    std::size_t length = Characters(name);
    if (length > kMaxRegistryName)
        r.FailValue(key, std::string("the registry ") + what + " \"" + Shortened(name) + "\" is " +
                             std::to_string(length) + " characters long; Windows takes at most " +
                             std::to_string(kMaxRegistryName));
}

void CheckRegistryKeyNames(TableReader& r, std::string_view key, std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = std::min(path.find('\\', start), path.size());
        CheckRegistryName(r, key, path.substr(start, end - start), "key name");
        start = end + 1;
    }
}

std::optional<std::string> TypicalInstallFolder(const LoadContext& cx) {
    std::string folder = cx.limits.folder.empty() ? cx.limits.productName : cx.limits.folder;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    std::string lower = Lower(folder);
    // Read from the registry or the master product at installation: unknown here.
    if (lower.starts_with("hklm\\") || lower.starts_with("hkcu\\") || lower == "<master>")
        return std::nullopt;
    if (IsRelative(folder)) return ProgramFiles(cx) + "\\" + folder;
    // A folder defined by itself has no typical value.
    if (lower.find("%installdir%") != std::string::npos ||
        lower.find("%uninstalldir%") != std::string::npos)
        return std::nullopt;
    return Expanded(cx, folder);
}

void CheckInstalledPath(const LoadContext& cx, TableReader& r, std::string_view key,
                        std::string_view path, std::string_view base) {
    std::string full =
        IsRelative(path) ? std::string(base) + "\\" + std::string(path) : std::string(path);
    std::string typical = Expanded(cx, full);
    std::size_t length = Characters(typical);
    if (length <= kMaxWindowsPath) return;
    std::string folder = TypicalInstallFolder(cx).value_or("");
    r.FailValue(key, "the file would install as \"" + Shortened(typical) + "\", " +
                         std::to_string(length) + " characters long; Windows paths hold at most " +
                         std::to_string(kMaxWindowsPath) +
                         (folder.empty()
                              ? std::string()
                              : " (with the installation folder \"" + Shortened(folder) + "\")"));
}

void CheckInstallFolderLimits(const LoadContext& cx) {
    const auto& s = cx.settings;
    auto& limits = cx.limits;
    // The uninstall entry's key is named for the product unless [uninstall] key names it.
    if (s.UninstallKey.IsEmpty() && Characters(limits.productName) > kMaxRegistryName)
        throw ProjectError(limits.productNameAt,
                           "the product name is " + std::to_string(Characters(limits.productName)) +
                               " characters long; as the name of its uninstall registry key it "
                               "may have at most " +
                               std::to_string(kMaxRegistryName) + " (or set [uninstall] key)");
    auto folder = TypicalInstallFolder(cx);
    if (!folder) return;
    // The uninstall folder's longest fixed name: the uninstaller or its data file.
    std::string uninstall = *folder;
    if (!limits.uninstallSubfolder.empty()) uninstall += "\\" + limits.uninstallSubfolder;
    std::string longest =
        uninstall + "\\" +
        (Characters(limits.uninstaller) > 13 ? limits.uninstaller : std::string("Uninstall.DAT"));
    std::size_t length = Characters(longest);
    if (length <= kMaxWindowsPath) return;
    throw ProjectError(limits.folderAt.value_or(limits.productNameAt),
                       "the installation folder \"" + Shortened(*folder) +
                           "\" is too long: the uninstaller's files would lie at \"" +
                           Shortened(longest) + "\", " + std::to_string(length) +
                           " characters long; Windows paths hold at most " +
                           std::to_string(kMaxWindowsPath));
}

} // namespace vd::builder
