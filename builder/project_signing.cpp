// [signing]: how `veldrane build` signs the installer it writes.
#include "project_context.h"
#include "signing.h"

namespace vd::builder {

namespace {

// ASCII only and spelled out as ranges, so the locale has no say: "SIGN_PASS2" passes, while
// "2PASS", an empty name and "ProgramFiles(x86)" are refused.
bool IsVariableName(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The key must be present, because the optional from Text is dereferenced unchecked;
// ReadSigningSection tests Has before each call. FailValue must not return, since nothing is
// returned after it.
std::filesystem::path SigningFile(LoadContext& cx, TableReader& r, std::string_view key) {
    try {
        auto path = ResolveSourceFile(cx.project.folder, *r.Text(key), cx.sources);
        cx.project.namedFiles.push_back(path);
        return path;
    } catch (const SourceError& e) {
        r.FailValue(key, e.what());
    }
}

} // namespace

void ReadSigningSection(LoadContext& cx, TableReader& root) {
    auto found = root.Table("signing", "[signing]");
    if (!found) return;
    TableReader& r = *found;
    if (r.Has("password"))
        r.FailKey("password", "the key's password does not belong in the project file; name "
                              "the environment variable that holds it with password_env");
    SigningOptions o;
    if (!r.Has("certificate"))
        r.FailMissing("certificate", "[signing] needs a certificate (a .p12/.pfx file, or a "
                                     "PEM certificate with its key)");
    // Resolved before "key" is looked at, because whether a separate key is allowed depends on the
    // certificate's form.
    o.certificate = SigningFile(cx, r, "certificate");
    if (r.Has("key")) {
        if (IsPkcs12(o.certificate))
            r.FailKey("key", "a .p12/.pfx file holds its key; \"key\" is for PEM certificates");
        o.key = SigningFile(cx, r, "key");
    }
    // Only the variable's name is kept here, not its value; an absent or empty entry skips the
    // name check.
    o.passwordVariable = r.Text("password_env", "");
    if (!o.passwordVariable.empty() && !IsVariableName(o.passwordVariable))
        r.FailValue("password_env", "\"" + o.passwordVariable +
                                        "\" is no environment variable name (letters, digits "
                                        "and _)");
    o.timestampUrl = r.Text("timestamp", "");
    if (!o.timestampUrl.empty() && o.timestampUrl.rfind("http://", 0) != 0 &&
        o.timestampUrl.rfind("https://", 0) != 0)
        r.FailValue("timestamp", "\"timestamp\" must be an http:// or https:// address");
    r.Finish();
    // Assigned last, so a section that fails a check leaves no half-filled options in the project.
    cx.project.signing = o;
}

} // namespace vd::builder
