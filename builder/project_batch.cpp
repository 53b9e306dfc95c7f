// The batch scripts the installer runs at fixed points, and how each runs.
#include "project_context.h"

namespace vd::builder {

namespace {

// Stores the scripts of the [batch] section in the install settings, along with the flag bits that
// say how each one runs. One table row per script drives a single reader, so a new script needs a
// row there and no new code path. A key holds either the script itself or a table naming a script
// or a file, and both forms end as code page 1252 bytes. An absent key takes the same path and
// stores an empty script with the default flags.
struct BatchKind {
    const char* key;
    String InstallSettings::*script;
    ProductFlag quiet;
    std::optional<ProductFlag2> logged; // runs under its name, output in the log
    bool sameVersionOption;
};

// Rows with std::nullopt never ask for "log", so Finish rejects that key in [batch.exit], for
// example.
const BatchKind kBatches[] = {
    {"pre_install", &InstallSettings::PreInstallBatch, pf::kQuietPreInstallBatch,
     pf2::kNamedPreInstallBatch, false},
    {"post_install", &InstallSettings::PostInstallBatch, pf::kQuietPostInstallBatch,
     pf2::kNamedPostInstallBatch, false},
    {"exit", &InstallSettings::ExitBatch, pf::kQuietExitBatch, std::nullopt, false},
    {"upgrade", &InstallSettings::UpgradeBatch, pf::kQuietUpgradeBatch, pf2::kNamedUpgradeBatch,
     false},
    {"reinstall", &InstallSettings::ReinstallBatch, pf::kQuietReinstallBatch,
     pf2::kNamedReinstallBatch, true},
    {"uninstall_before", &InstallSettings::UninstallBatch1, pf::kQuietUninstallBatch1, std::nullopt,
     false},
    {"uninstall_after", &InstallSettings::UninstallBatch2, pf::kQuietUninstallBatch2, std::nullopt,
     false},
};

// Scripts are code page 1252 text, like everything the command processor reads here.
std::string ScriptFromFile(LoadContext& cx, TableReader& r) {
    // The caller has checked that "file" is present, which is what makes dereferencing the
    // optional valid. The limit is 4 MiB.
    auto bytes = cx.ReadNamedFile(r, "file", 4u << 20);
    std::string text(bytes->begin(), bytes->end());
    // A byte order mark would otherwise reach the conversion below as U+FEFF, which code page 1252
    // lacks, and fail the whole script.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (!IsValidUtf8(text)) r.FailValue("file", "the script file must be UTF-8 text");
    if (text.find('\0') != std::string::npos)
        r.FailValue("file", "the script file holds a NUL byte");
    char32_t bad = 0;
    auto narrow = ToCp1252(text, &bad);
    if (!narrow)
        r.FailValue("file", "the script holds " + DescribeChar(bad) +
                                ", which code page 1252 has no place for");
    return *narrow;
}

void ReadBatch(LoadContext& cx, TableReader& batches, const BatchKind& kind) {
    auto& s = cx.settings;
    std::string script;
    // These defaults also stand for a plain string and for an absent key, as neither enters the
    // table branch.
    bool quiet = true, logged = true, sameVersion = false;
    const toml::node* node = batches.Node(kind.key);
    if (node && node->is_string()) {
        script = ReadCp1252Bytes(batches, kind.key);
    } else if (node && !node->is_table()) {
        batches.FailAt(*node, "\"" + std::string(kind.key) +
                                  "\" must be a script (a string) or a table with script or file");
    } else if (node) {
        auto r = batches.Table(kind.key, std::string("[batch.") + kind.key + "]");
        if (r->Has("script") && r->Has("file"))
            r->FailKey("file", "give \"script\" or \"file\", not both");
        script = r->Has("file") ? ScriptFromFile(cx, *r) : ReadCp1252Bytes(*r, "script");
        quiet = r->Bool("quiet", true);
        if (kind.logged) logged = r->Bool("log", true);
        if (kind.sameVersionOption) sameVersion = r->Bool("same_version_only", false);
        // Must come after the conditional reads above, since it rejects whatever was not asked
        // for.
        r->Finish();
    }
    s.*kind.script = NarrowString(script);
    s.Set(kind.quiet, quiet);
    if (kind.logged) s.Set(*kind.logged, logged);
    if (kind.sameVersionOption) s.Set(pf2::kReinstallBatchSameVersionOnly, sameVersion);
}

} // namespace

void ReadBatchSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "batch", [&](TableReader& batches) {
        for (auto& kind : kBatches)
            ReadBatch(cx, batches, kind);
    });
}

} // namespace vd::builder
