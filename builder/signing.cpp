// Signing through osslsigncode, and reading back what it says of a signature.
#include "signing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "file_image.h"
#include "output_file.h"
#include "package/checksum.h"
#include "package/package_reader.h"
#include "package/settings.h"
#include "package/settings_decoder.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace vd::builder {

namespace fs = std::filesystem;

namespace {

constexpr const char kTool[] = "osslsigncode";

// A folder only this user may enter, removed with what it holds.
class PrivateFolder {
  public:
    PrivateFolder() {
#ifdef _WIN32
        // The user's temporary folder lies in the profile, which only the user may enter;
        // a name taken already (by a second build of the same moment) is passed over.
        for (unsigned i = 0; i < 1000; ++i) {
            fs::path candidate = fs::temp_directory_path() /
                                 ("veldrane-sign-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetTickCount64() + i));
            if (CreateDirectoryW(candidate.c_str(), nullptr)) {
                path_ = candidate;
                return;
            }
        }
        throw SigningError("cannot make a temporary folder: error " +
                           std::to_string(GetLastError()));
#else
        std::string pattern = (fs::temp_directory_path() / "veldrane-sign-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw SigningError("cannot make a temporary folder: " + SystemReason(errno));
        path_ = pattern;
#endif
    }
    ~PrivateFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

struct ToolRun {
    // When this is not 0 no program ran, and exitCode and output keep their defaults.
    int spawnError = 0; // errno of a program that could not be started (ENOENT: not installed)
    int exitCode = -1;
    std::string output; // standard output and error, interleaved
};

#ifdef _WIN32
// One argument as the C runtime of the program started splits its command line:
// quoted, with the backslashes before a quote doubled.
void AppendQuoted(std::string& line, const std::string& arg) {
    line += '"';
    std::size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        line.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        line += c;
    }
    line.append(2 * slashes, '\\');
    line += '"';
}

// A handle closed when done with.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { Close(); }
    void Close() {
        if (h) CloseHandle(h);
        h = nullptr;
    }
};

// Runs osslsigncode with `args` (found on PATH), its output captured and `input` (a
// password, written before the program starts) on its standard input.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = {}) {
    ToolRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead.h, &inWrite.h, &inherit, 64 * 1024) ||
        !CreatePipe(&outRead.h, &outWrite.h, &inherit, 0) ||
        !SetHandleInformation(inWrite.h, HANDLE_FLAG_INHERIT, 0) ||
        !SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0))
        throw SigningError("cannot run osslsigncode: error " + std::to_string(GetLastError()));
    DWORD written = 0;
    if (input.size() >= 64 * 1024 ||
        !WriteFile(inWrite.h, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) ||
        written != input.size())
        throw SigningError("cannot run osslsigncode: error " + std::to_string(GetLastError()));
    inWrite.Close();
    std::string line = "osslsigncode.exe";
    for (const std::string& a : args) {
        line += ' ';
        AppendQuoted(line, a);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.h;
    startup.hStdOutput = outWrite.h;
    startup.hStdError = outWrite.h;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        const DWORD error = GetLastError();
        run.spawnError = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                             ? ENOENT
                             : EIO;
        return run;
    }
    CloseHandle(process.hThread);
    outWrite.Close();
    inRead.Close();
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(outRead.h, buffer, sizeof buffer, &n, nullptr) && n > 0)
        run.output.append(buffer, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    run.exitCode = static_cast<int>(code);
    return run;
}

#else
// Both ends of a pipe, closed when done with.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() {
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw SigningError("cannot run osslsigncode: " + SystemReason(errno));
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
    void Close(int end) {
        if (ends[end] >= 0) close(ends[end]);
        ends[end] = -1;
    }
};

// Runs osslsigncode with `args` (found on PATH), its output captured and `input` (a
// password: far less than a pipe holds, so it is written before the program starts) on its
// standard input.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = {}) {
    ToolRun run;
    Pipe in, out;
    if (input.size() >= PIPE_BUF ||
        write(in.ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw SigningError("cannot run osslsigncode: " + SystemReason(errno));
    in.Close(1);
    std::vector<std::string> copies{kTool};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.ends[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], 2);
    pid_t pid = 0;
    run.spawnError = posix_spawnp(&pid, kTool, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    out.Close(1);
    if (run.spawnError != 0) return run;
    char buffer[4096];
    for (ssize_t n; (n = read(out.ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

#endif

// osslsigncode's own words, without OpenSSL's error-stack dump and its closing "Failed".
std::string ToolMessage(const std::string& output) {
    // The lines that remain are joined with "; ", so output of several lines still makes a
    // one-line error.
    std::istringstream lines(output);
    std::string line, message;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line == "Failed" || line.find(":error:") != std::string::npos) continue;
        if (line.rfind("Connecting to ", 0) == 0) continue;
        if (!message.empty()) message += "; ";
        message += line;
    }
    return message.empty() ? "it failed without saying why" : message;
}

std::string Password(const SigningOptions& o) {
    // No variable name means no password. A variable that is set but empty is accepted and gives
    // an empty password.
    if (o.passwordVariable.empty()) return {};
    const char* value = std::getenv(o.passwordVariable.c_str());
    if (!value)
        throw SigningError("the environment variable " + o.passwordVariable +
                           " (the key's password) is not set");
    return value;
}

// One signature of `in` into `out`; the key's password (if any) goes through a pipe.
void SignFile(const SigningOptions& o, const std::string& password, const fs::path& in,
              const fs::path& out) {
    std::vector<std::string> args{"sign"};
    if (IsPkcs12(o.certificate)) {
        args.insert(args.end(), {"-pkcs12", o.certificate.string()});
    } else {
        // Without a separate key path the certificate file is passed for both options, as one PEM
        // file can hold both.
        args.insert(args.end(), {"-certs", o.certificate.string(), "-key",
                                 (o.key ? *o.key : o.certificate).string()});
    }
    // The dash makes the tool read the password from standard input, which keeps it out of the
    // argument list that other processes can see. The newline added below ends it.
    if (!o.passwordVariable.empty()) args.insert(args.end(), {"-readpass", "-"});
    args.insert(args.end(), {"-h", "sha256"});
    if (!o.timestampUrl.empty()) args.insert(args.end(), {"-ts", o.timestampUrl});
    args.insert(args.end(), {"-in", in.string(), "-out", out.string()});
    ToolRun run = RunTool(args, o.passwordVariable.empty() ? "" : password + "\n");
    if (run.spawnError == ENOENT)
        throw SigningError("osslsigncode is not installed (Debian: apt-get install osslsigncode)");
    if (run.spawnError)
        throw SigningError("cannot run osslsigncode: " + SystemReason(run.spawnError));
    // Success needs both a zero exit code and an output file.
    if (run.exitCode != 0 || !fs::exists(out))
        throw SigningError("osslsigncode: " + ToolMessage(run.output));
}

// What signing needs to know of the installer.
struct InstallerFacts {
    std::uint64_t size = 0;
    // Read from the installer's layout, but SignatureRecord also uses them as offsets into the
    // uninstaller's image.
    std::uint32_t peOffset = 0, certificateEntry = 0;
    // Empty when the installer has no uninstall support or when the uninstaller is the whole file;
    // no separate signature is made then.
    std::optional<std::vector<std::uint8_t>> uninstaller; // the small uninstaller's bytes
    bool uninstallerIcon = false;
};

[[noreturn]] void Corrupt(const fs::path& input, int error) {
    throw SigningError(input.string() + ": corrupt package (error " + std::to_string(error) + ")");
}

// The input must be one of our installers, sound and not signed yet.
InstallerFacts ReadInstaller(const fs::path& input) {
    FileImage image(input);
    if (!image.IsOpen())
        throw SigningError("cannot read " + input.string() + ": " + image.OpenError());
    PackageReader reader(image);
    int e = reader.Locate();
    if (e == kPackageMissing)
        throw SigningError(input.string() + " is no installer (it has no .setup section)");
    // The header is read only once the package has been located; either step leaves its error in
    // `e` for the tests below.
    if (e == 0) e = reader.ReadHeader();
    if (e == kPackageVersionMismatch)
        throw SigningError(input.string() + " holds a package of another engine version");
    if (e) Corrupt(input, e);
    const PeLayout& layout = reader.Layout();
    // Either trace counts as signed: a certificate table, or a signature record for the
    // uninstaller.
    if (layout.certificateSize != 0 || layout.signatureRecordOffset != 0)
        throw SigningError(input.string() + " is signed already; sign the installer as built");
    PackageStream stream;
    InstallSettings s;
    const PackageHeader& h = reader.Header();
    // The settings are decoded in full because they decide how the uninstaller image is built, and
    // damage in them is found before anything is signed.
    if ((e = reader.DecodeSettingsBlock(stream))) Corrupt(input, e);
    if ((e = DecodeSettings(stream, h.ProductFlags2, h.settingsKey, &s, nullptr)))
        Corrupt(input, e);
    UninstallerImage u;
    e = reader.BuildUninstallerImage(s.Has(pf::kCheckStubChecksum), s.DataBeyondImage != 0, &u);
    if (e) Corrupt(input, e);
    InstallerFacts facts;
    facts.size = static_cast<std::uint64_t>(layout.fileSize);
    facts.peOffset = layout.peOffset;
    facts.certificateEntry = layout.certificateEntryOffset;
    if (s.Has(pf::kUninstallSupport) && !u.wholeFile)
        facts.uninstaller.emplace(u.bytes.Bytes(), u.bytes.Bytes() + u.bytes.Length());
    facts.uninstallerIcon = !s.UninstallerIcon.IsEmpty();
    return facts;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) throw SigningError("cannot read " + path.string());
    return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The flush brings buffered write errors to light here; the stream's destructor would drop
    // them silently.
    if (!out.flush()) throw SigningError("cannot write " + path.string());
}

// The caller must make sure that four bytes exist at `at`. The top byte is made unsigned first so
// that the shift cannot reach an int's sign bit.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

void PutLe32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The uninstaller the installer will write, signed here; the record that carries its
// signature is appended to the installer before that is signed (package_reader.h).
std::vector<std::uint8_t> SignatureRecord(const InstallerFacts& facts, const SigningOptions& o,
                                          const fs::path& folder, const std::string& password) {
    // The caller must have checked that facts.uninstaller holds an image.
    const std::vector<std::uint8_t>& image = *facts.uninstaller;
    fs::path in = folder / "uninstall.exe", out = folder / "uninstall-signed.exe";
    WriteBytes(in, image, false);
    SignFile(o, password, in, out);
    std::vector<std::uint8_t> signedImage = ReadBytes(out);
    // In a PE file the signature and COFF header take 24 bytes, and CheckSum lies 64 bytes into
    // the optional header: 24 + 64 = 88.
    const std::size_t n = image.size(), checksum = facts.peOffset + 88,
                      entry = facts.certificateEntry;
    // Signing must have lengthened the file, and the eight-byte certificate entry must lie inside
    // the original image. The second test also keeps the reads below in range.
    if (signedImage.size() <= n || entry + 8 > n)
        throw SigningError("osslsigncode added no signature to the uninstaller");
    // Only the CheckSum, the certificate entry and what follows may differ.
    for (std::size_t i = 0; i < n; ++i)
        if ((i < checksum || i >= checksum + 4) && (i < entry || i >= entry + 8) &&
            signedImage[i] != image[i])
            throw SigningError("osslsigncode changed the uninstaller beyond its signature");
    // The record starts with everything that signing added past the original length.
    std::vector<std::uint8_t> record(signedImage.begin() + static_cast<std::ptrdiff_t>(n),
                                     signedImage.end());
    // The length before padding is stored in the record, so the padding can be told from the
    // signature bytes.
    const std::size_t tail = record.size();
    // Pads with zeros until the installer plus the whole record is a multiple of 8. If the sum
    // leaves a remainder of 5, 3 bytes are added; with a remainder of 0, the outer % 8 turns 8
    // into 0.
    record.resize(tail + (8 - (facts.size + tail + kSignatureRecordFields) % 8) % 8, 0);
    const std::size_t total = record.size() + kSignatureRecordFields;
    if (total > kMaxSignatureRecord) throw SigningError("the uninstaller's signature is too large");
    // These three values are what signing changed inside the image: CheckSum, then the certificate
    // table's offset and size. Together with the tail they suffice to rebuild the signed
    // uninstaller from the unsigned one. The fields written from here on are counted in `total`
    // through kSignatureRecordFields, so adding one means changing that constant.
    PutLe32(record, Le32(signedImage, checksum));
    PutLe32(record, Le32(signedImage, entry));
    PutLe32(record, Le32(signedImage, entry + 4));
    PutLe32(record, static_cast<std::uint32_t>(tail));
    PutLe32(record, static_cast<std::uint32_t>(total));
    // Covers the record up to this point, padding included, but neither itself nor the magic after
    // it.
    PutLe32(record, PackageChecksum(record.data(), record.size()));
    PutLe32(record, kSignatureRecordMagic);
    return record;
}

void CheckKeyFiles(const SigningOptions& o) {
    // The second pointer is null when no separate key was given, and is then skipped.
    for (const fs::path* p : {&o.certificate, o.key ? &*o.key : nullptr}) {
        if (!p) continue;
        std::error_code ec;
        if (!fs::is_regular_file(*p, ec))
            throw SigningError("cannot read " + p->string() + ": " +
                               (ec ? ec.message() : std::string("no such file")));
    }
}

std::string ValueAfter(const std::string& line, std::string_view label) {
    // A missing label gives an empty text. From "Message digest algorithm  : SHA256", with that
    // label, the leading spaces and colon are stripped and SHA256 remains.
    auto at = line.find(label);
    if (at == std::string::npos) return {};
    std::string value = line.substr(at + label.size());
    while (!value.empty() &&
           (value.front() == ' ' || value.front() == ':' || value.front() == '\t'))
        value.erase(0, 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
        value.pop_back();
    return value;
}

} // namespace

bool IsPkcs12(const fs::path& path) {
    std::string ext = path.extension().string();
    // Lower-casing makes KEY.P12 and key.p12 alike. Only the name is looked at; the file is not
    // opened.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".p12" || ext == ".pfx";
}

std::vector<std::string> SignInstaller(const fs::path& input, const fs::path& output,
                                       const SigningOptions& options) {
    std::vector<std::string> notes;
    // The installer, the key files, the output path and the password are all checked before the
    // temporary folder is made or anything is written.
    InstallerFacts facts = ReadInstaller(input);
    CheckKeyFiles(options);
    std::vector<InputFile> keys{{options.certificate, "the certificate"}};
    if (options.key) keys.push_back({*options.key, "the key"});
    CheckOutputTarget(output, keys);
    const std::string password = Password(options);
    PrivateFolder temp;
    // The small uninstaller is built from the installer's image, so it cannot keep the
    // installer's signature: it gets its own.
    fs::path toSign = input;
    // Only a separate uninstaller is affected; when there is none, neither a note nor a record is
    // produced.
    if (facts.uninstaller && facts.uninstallerIcon) {
        notes.push_back("the uninstaller stays unsigned: its icon ([uninstall] icon) is put into "
                        "it at installation, which would break its signature");
    } else if (facts.uninstaller && facts.certificateEntry) {
        // The record must be in place before the installer is signed, since bytes added later
        // would not be covered by its signature. It goes onto a copy, which leaves the input
        // unchanged.
        std::vector<std::uint8_t> record = SignatureRecord(facts, options, temp.Path(), password);
        toSign = temp.Path() / "installer.exe";
        std::error_code ec;
        if (!fs::copy_file(input, toSign, ec))
            throw SigningError("cannot copy " + input.string() + ": " + ec.message());
        // The record's padding was worked out for facts.size, so it has to land directly after the
        // original bytes.
        WriteBytes(toSign, record, true);
    }
    fs::path partial = output;
    // The suffix is added to the file name (setup.exe becomes setup.exe.partial), so both names
    // are in one folder and the rename stays on one file system.
    partial += ".partial";
    {
        PartialFileGuard guard(partial);
        std::error_code ec;
        fs::remove(partial, ec); // osslsigncode will not write over a file
        SignFile(options, password, toSign, partial);
        // The output is replaced only here, after signing has succeeded. By now the input is no
        // longer needed, which is why both may be the same path.
        fs::rename(partial, output, ec);
        if (ec) throw SigningError("cannot write " + output.string() + ": " + ec.message());
        // Comes after the rename has been checked, so a failure on the way leaves the guard in
        // charge of the partial file.
        guard.Keep();
    }
    return notes;
}

std::vector<std::string> SignBuiltInstaller(const fs::path& unsignedFile, const fs::path& output,
                                            const SigningOptions& options) {
    // The destructor runs on return and on an exception alike. `output` must be a different path
    // here, because whatever lies at `unsignedFile` after signing is deleted.
    struct Remove {
        const fs::path& path;
        ~Remove() {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } remove{unsignedFile};
    return SignInstaller(unsignedFile, output, options);
}

SignatureFacts ParseVerifyOutput(const std::string& output, int exitCode) {
    SignatureFacts f;
    f.present = true;
    std::istringstream lines(output);
    std::string line, reason;
    // Subjects printed before the signer's section belong to other certificates and are passed
    // over; after it starts, the first one is kept.
    bool inSigner = false;
    bool verified = false;
    while (std::getline(lines, line)) {
        if (line.find("Signer's certificate:") != std::string::npos) inSigner = true;
        if (inSigner && f.subject.empty() && line.find("Subject:") != std::string::npos)
            f.subject = ValueAfter(line, "Subject:");
        if (f.digest.empty() && line.rfind("Message digest algorithm", 0) == 0)
            f.digest = ValueAfter(line, "Message digest algorithm");
        if (f.timestamp.empty() && line.find("Timestamp time:") != std::string::npos)
            f.timestamp = ValueAfter(line, "Timestamp time:");
        // The first error line is kept, and a MISMATCH line supplies the reason only when none has
        // been found before it.
        if (reason.empty() && line.find("Error: ") != std::string::npos)
            reason = ValueAfter(line, "Error: ");
        if (reason.empty() && line.find("MISMATCH") != std::string::npos)
            reason = "the file was changed after it was signed";
        // The last verdict line wins, so a failure printed after an ok still counts as a failure.
        if (line.rfind("Signature verification: ok", 0) == 0) verified = true;
        if (line.rfind("Signature verification: failed", 0) == 0) verified = false;
    }
    // Both the printed verdict and the exit code must agree. Otherwise the reason found above is
    // given, or the tool's cleaned-up output when there was none.
    if (verified && exitCode == 0)
        f.verification = "ok";
    else
        f.verification = "failed: " + (reason.empty() ? ToolMessage(output) : reason);
    return f;
}

SignatureFacts ReadSignature(const fs::path& installer, std::uint32_t size) {
    SignatureFacts f;
    // A size of 0 means there is no certificate table, so the tool is not started and `present`
    // stays false.
    if (size == 0) return f;
    ToolRun run = RunTool({"verify", "-in", installer.string()});
    // The table exists even if the tool cannot be started, so the signature is reported as present
    // but unchecked.
    if (run.spawnError) {
        f.present = true;
        f.verification = "not checked";
    } else {
        f = ParseVerifyOutput(run.output, run.exitCode);
    }
    // Set last, because the assignment from ParseVerifyOutput replaces the whole struct.
    f.size = size;
    return f;
}

} // namespace vd::builder
