/*
 * Turns a TOML project, given as a file or as text, into a Project, or throws when it has errors.
 * Both entry points parse the document and call Load, which sets up the shared LoadContext,
 * substitutes values and runs ReadAll. ReadAll reads the product and the languages first, then the
 * other sections, which leave their results in the context and report bad values by exceptions
 * that are recorded there. The check of the contents and the password hash come last, because they
 * need what the sections stored. The helpers for files, icons, registry paths and colours serve
 * those section readers.
 */
#include "project_context.h"

#include "project_substitution.h"

#include "package/password.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <tuple>

namespace vd::builder {

namespace fs = std::filesystem;

// A lookup given in the options replaces the process environment completely, with no fallback to
// it. A variable that is set but empty comes back as an empty string, not as missing, so callers
// must decide what that means.
std::optional<std::string> LoadContext::Environment(const std::string& name) const {
    if (options.environment) return options.environment(name);
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void LoadContext::Warn(const SourcePlace& place, const std::string& text) const {
    diagnostics.Warn(place, text);
}

// Returns nothing only when the key is missing; a file that cannot be resolved or read becomes an
// error at the key. The lookup obeys cx.sources, so Load has to fill that in before any section is
// read.
std::optional<std::vector<std::uint8_t>>
LoadContext::ReadNamedFile(TableReader& r, std::string_view key, std::uint64_t maxBytes) const {
    auto name = r.Text(key);
    if (!name) return std::nullopt;
    try {
        auto path = ResolveSourceFile(project.folder, *name, sources);
        project.namedFiles.push_back(path);
        return ReadWholeFile(path, maxBytes);
    } catch (const SourceError& e) {
        r.FailValue(key, e.what());
    }
}

String LoadContext::ReadIcon(TableReader& r, std::string_view key) const {
    auto bytes = ReadNamedFile(r, key, 16u << 20);
    if (!bytes) return {};
    // An icon file starts with reserved 0, type 1 and at least one image.
    auto& b = *bytes;
    // 22 bytes are the 6-byte header plus one 16-byte directory entry. Bytes 4 and 5 hold the
    // image count, which is zero only if both are. The images themselves are not looked at here.
    if (b.size() < 22 || b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0 || (b[4] | b[5]) == 0)
        r.FailValue(key, "\"" + std::string(key) + "\" must name an icon file (.ico)");
    return BytesString(b.data(), b.size());
}

// Brings a path to the form \ROOT\rest with the short root name: hkey_current_user/Software/Vendor
// becomes \HKCU\Software\Vendor. A trailing backslash is kept, so callers that need a last name
// must test for it.
std::string RegistryPath(TableReader& r, std::string_view key, const std::string& path,
                         bool allUsers) {
    static const std::pair<const char*, const char*> kRoots[] = {{"HKLM", "HKEY_LOCAL_MACHINE"},
                                                                 {"HKCU", "HKEY_CURRENT_USER"},
                                                                 {"HKCR", "HKEY_CLASSES_ROOT"},
                                                                 {"HKU", "HKEY_USERS"},
                                                                 {"HKCC", "HKEY_CURRENT_CONFIG"},
                                                                 {"HKDD", "HKEY_DYN_DATA"},
                                                                 {"HKAU", nullptr}};
    std::string rest = path;
    std::replace(rest.begin(), rest.end(), '/', '\\');
    if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    auto slash = rest.find('\\');
    std::string root = rest.substr(0, slash), upper = root;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (auto& [shortName, longName] : kRoots) {
        // HKAU has no long name, so the null test has to come before the comparison. When it is
        // not allowed, the break below leads to the same error as an unknown root.
        if (upper != shortName && (!longName || upper != longName)) continue;
        if (!allUsers && std::string_view(shortName) == "HKAU") break;
        std::string tail = slash == std::string::npos ? "" : rest.substr(slash);
        if (tail.find("\\\\") != std::string::npos)
            r.FailValue(key, "\"" + path + "\" holds an empty key name (two backslashes)");
        CheckRegistryKeyNames(r, key, tail);
        return "\\" + std::string(shortName) + tail;
    }
    r.FailValue(key, "\"" + path +
                         "\" must begin with a registry root: HKLM, HKCU, HKCR, HKU, HKCC" +
                         std::string(allUsers ? ", HKDD or HKAU (every user)" : " or HKDD"));
}

std::uint32_t ReadColor(TableReader& r, std::string_view key, std::uint32_t fallback) {
    auto text = r.Text(key);
    if (!text) return fallback;
    bool ok = text->size() == 7 && (*text)[0] == '#' &&
              std::all_of(text->begin() + 1, text->end(),
                          [](unsigned char c) { return std::isxdigit(c); });
    if (!ok) r.FailValue(key, "\"" + std::string(key) + "\" must be a colour written \"#RRGGBB\"");
    // Six hex digits always fit. "#FF8000" is read as 0xFF8000 and returned as 0x0080FF. The
    // fallback is returned unswapped, so callers must give it in the Windows order already.
    auto rgb = static_cast<std::uint32_t>(std::stoul(text->substr(1), nullptr, 16));
    // Windows keeps red in the low byte.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

namespace {

// Runs after the sections, since the password, the choice of random keys, the product name and the
// version all come from them. Without a password the setting is left untouched.
void HashPassword(LoadContext& cx) {
    if (!cx.password || cx.password->empty()) return;
    std::uint8_t salt[16];
    if (cx.randomKeys) {
        std::random_device random;
        for (auto& b : salt)
            b = static_cast<std::uint8_t>(random());
    } else {
        // Reproducible, and unlike per product: the same password in two products
        // hashes differently. The password itself stays out of the salt, which is public.
        Sha256 hash;
        const char tag[] = "veldrane installer password salt";
        hash.Update(tag, sizeof tag);
        auto& s = cx.settings;
        hash.Update(s.ProductName.Bytes(), static_cast<std::size_t>(s.ProductName.Length()));
        // The zero byte keeps name and version apart; without it, "App1" with "2" and "App" with
        // "12" would feed the same characters.
        hash.Update("\0", 1);
        hash.Update(s.DisplayVersion.Bytes(), static_cast<std::size_t>(s.DisplayVersion.Length()));
        std::uint8_t digest[Sha256::kDigestSize];
        hash.Final(digest);
        std::copy(digest, digest + sizeof salt, salt);
    }
    char stored[kPasswordHashTextSize];
    auto length = HashInstallPassword(cx.password->data(), cx.password->size(), salt, sizeof salt,
                                      cx.options.passwordIterations, stored, sizeof stored);
    if (length == 0) throw std::logic_error("password hashing refused its arguments");
    cx.settings.InstallPassword = NarrowString(std::string_view(stored, length));
}

std::optional<std::int64_t> SourceDateEpoch(const LoadContext& cx) {
    auto text = cx.Environment("SOURCE_DATE_EPOCH");
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : *text) {
        // The bound is tested before multiplying, so value * 10 + 9 still fits in 64 bits and a
        // longer number is refused instead of wrapping.
        if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10)
            throw ProjectError({"SOURCE_DATE_EPOCH"},
                               "must be a number of seconds since 1970, not \"" + *text + "\"");
        value = value * 10 + (c - '0');
    }
    return value;
}

void ReadAll(LoadContext& cx, const TomlDocument& document) {
    TableReader root(document.root(), "the top level", document.name(), &cx.diagnostics);
    // The product's name and the languages are what later checks build on (limits,
    // the associations' languages): without them, stop.
    try {
        ReadProductSection(cx, root);
        ReadLanguages(cx, root);
    } catch (const ProjectError& e) {
        cx.diagnostics.Error(e);
        cx.diagnostics.ThrowIfErrors();
    }
    // The rest are independent of each other: each section's first error is reported,
    // and the next section is read all the same.
    using Reader = void (*)(LoadContext&, TableReader&);
    // Two sections still lean on their place: ReadExistingSection tests cx.masterFolderAt, which
    // ReadInstallSection sets, and ReadUninstallSection ends with the folder limits, which need
    // the folder from [install]. Keep ReadInstallSection ahead of both.
    static constexpr Reader kSections[] = {
        ReadInstallSection,   ReadExistingSection,   ReadUninstallSection, ReadFinishSection,
        ReadShortcutSections, ReadPortableSection,   ReadPackageSection,   ReadBatchSection,
        ReadWizardSection,    ReadBackgroundSection, ReadListSections,     ReadTextPages,
        ReadFileSources,      ReadCrashReportSection, ReadSigningSection};
    for (Reader read : kSections) {
        try {
            read(cx, root);
        } catch (const ProjectError& e) {
            cx.diagnostics.Error(e);
        }
    }
    root.Finish();
    cx.diagnostics.ThrowIfErrors();
    // Reached only when no section recorded an error, so both steps work on completely read
    // settings.
    CheckPackageContents(cx, root.file());
    HashPassword(cx);
}

Project Load(TomlDocument& document, const fs::path& file, const fs::path& folder,
             const LoadOptions& options) {
    Project project;
    project.file = file;
    project.folder = folder;
    Diagnostics diagnostics;
    // The context refers to project and diagnostics rather than owning them, so both must be
    // declared before it and outlive it.
    LoadContext cx{.project = project,
                   .settings = project.input.settings,
                   .options = options,
                   .diagnostics = diagnostics};
    cx.sources.stayInside = options.stayInside;
    cx.sources.latestStamp = SourceDateEpoch(cx);
    // Before anything is read, so each check sees the value the build uses. A value
    // that could not be substituted would only give further errors: stop there.
    SubstituteValues(
        document.editableRoot(), document.name(), options.defines,
        [&](const std::string& name) { return cx.Environment(name); }, diagnostics);
    diagnostics.ThrowIfErrors();
    ReadAll(cx, document);
    // In file order, like a compiler's; those of other files and of no line after.
    project.warnings = diagnostics.warnings();
    auto order = [&](const Diagnostic& d) {
        return std::tuple(d.place.file != document.name(), d.place.line == 0, d.place.line,
                          d.place.column);
    };
    std::stable_sort(project.warnings.begin(), project.warnings.end(),
                     [&](const Diagnostic& a, const Diagnostic& b) { return order(a) < order(b); });
    return project;
}

} // namespace

Project LoadProject(const fs::path& file, const std::string& shown, const LoadOptions& options) {
    auto document = TomlDocument::ParseFile(file, shown);
    auto folder = file.parent_path();
    // A bare file name has no parent path; "." keeps the later joins relative to the current
    // folder.
    if (folder.empty()) folder = ".";
    return Load(document, file, folder, options);
}

Project LoadProjectText(std::string_view text, const std::string& shown, const fs::path& folder,
                        const LoadOptions& options) {
    auto document = TomlDocument::ParseText(text, shown);
    // Nothing is read from this joined path here; it only gives project.file a value.
    return Load(document, folder / shown, folder, options);
}

} // namespace vd::builder
