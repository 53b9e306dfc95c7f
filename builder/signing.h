#pragma once
// Authenticode signing of installers with osslsigncode (SHA-256): `veldrane sign`, the
// `[signing]` table of a project, and what `veldrane inspect` shows of a signature.
//
// The key is a PKCS#12 file (.p12, .pfx) or a PEM certificate with a PEM key (the key may
// sit in the certificate's file). Its password is read from the environment variable the
// options name, never from a file or the command line, and reaches osslsigncode through a
// pipe. Signing writes OUTPUT.partial and renames it over OUTPUT, so a failure leaves the
// output as it was; what it signs on the way (the uninstaller) lies in a private temporary
// folder.
//
// Errors are SigningError, carrying osslsigncode's own message.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vd::builder {

struct SigningError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SigningOptions {
    std::filesystem::path certificate;        // .p12/.pfx, else PEM
    std::optional<std::filesystem::path> key; // PEM only; default: the certificate's file
    std::string passwordVariable;             // empty: the key has no password
    std::string timestampUrl;                 // an RFC 3161 server; empty: none
};

// Whether `path` names a PKCS#12 file (by its extension).
bool IsPkcs12(const std::filesystem::path& path);

// Signs the installer `input` into `output` (which may be the same file). Returns notes
// for the user (what could not be signed and why).
std::vector<std::string> SignInstaller(const std::filesystem::path& input,
                                       const std::filesystem::path& output,
                                       const SigningOptions& options);

// The same for a build's own unsigned output, which is removed whether signing succeeds or not.
std::vector<std::string> SignBuiltInstaller(const std::filesystem::path& unsignedFile,
                                            const std::filesystem::path& output,
                                            const SigningOptions& options);

// The signature of a file, as inspect reports it.
struct SignatureFacts {
    bool present = false;
    std::uint32_t size = 0; // the certificate table's
    // From osslsigncode verify; empty when it could not tell.
    std::string subject, digest, timestamp;
    // "ok", "failed: REASON", or "not checked" (osslsigncode is not installed).
    std::string verification;
};

SignatureFacts ReadSignature(const std::filesystem::path& installer, std::uint32_t size);

// The facts osslsigncode verify printed (exposed for tests).
SignatureFacts ParseVerifyOutput(const std::string& output, int exitCode);

} // namespace vd::builder
