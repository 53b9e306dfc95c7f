#include "cli.h"

#include "inspect.h"
#include "new_project.h"
#include "output_file.h"
#include "package_writer.h"
#include "progress.h"
#include "project.h"
#include "signing.h"
#include "sources.h"

#include <cstdio>
#include <optional>

namespace vd::builder {

namespace fs = std::filesystem;

namespace {

struct UsageError {
    std::string text;
};

std::string UsageLine() {
    return "usage: veldrane build PROJECT.toml [-o SETUP.exe] [--engine ENGINE.exe]\n"
           "       veldrane inspect SETUP.exe [--json]\n"
           "       veldrane sign SETUP.exe --certificate FILE [--key FILE] [--password-env NAME]\n"
           "                     [-ts URL] [-o SIGNED.exe]\n"
           "       veldrane new DIR\n"
           "       veldrane --help | --version\n";
}

// Arguments of one command: positionals and the options it knows.
struct Parsed {
    std::vector<std::string> positional;
    std::optional<std::string> output, engine;
    bool json = false;
};

Parsed Parse(const std::vector<std::string>& args, std::size_t from, bool valueOptions,
             bool jsonOption) {
    Parsed p;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::optional<std::string>& slot, const char* name) {
            if (slot) throw UsageError{std::string(name) + " is given twice"};
            if (i + 1 >= args.size()) throw UsageError{std::string(name) + " needs a value"};
            slot = args[++i];
        };
        if (a == "--") {
            p.positional.insert(p.positional.end(),
                                args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (valueOptions && (a == "-o" || a == "--output"))
            value(p.output, "-o");
        else if (valueOptions && a == "--engine")
            value(p.engine, "--engine");
        else if (jsonOption && a == "--json")
            p.json = true;
        else if (a.size() > 1 && a[0] == '-')
            throw UsageError{"unknown option \"" + a + "\""};
        else
            p.positional.push_back(a);
    }
    return p;
}

std::string OnePositional(const Parsed& p, const char* what) {
    if (p.positional.empty()) throw UsageError{std::string("missing ") + what};
    if (p.positional.size() > 1)
        throw UsageError{"unexpected argument \"" + p.positional[1] + "\""};
    return p.positional[0];
}

std::optional<fs::path> EnginePath(const Project& project, const Parsed& p) {
    if (p.engine) return fs::path(*p.engine);
    return project.engine;
}

std::vector<std::uint8_t> EngineBytes(const std::optional<fs::path>& path,
                                      std::span<const std::uint8_t> builtIn) {
    if (!path) {
        if (builtIn.empty())
            throw WriteError("this builder carries no engine; name one with --engine ENGINE.exe");
        return {builtIn.begin(), builtIn.end()};
    }
    try {
        return ReadWholeFile(*path, 256u << 20);
    } catch (const SourceError& e) {
        throw WriteError(std::string("engine: ") + e.what());
    }
}

// Everything the build reads, which its output must not replace.
std::vector<InputFile> BuildInputs(const Project& project, const std::optional<fs::path>& engine) {
    std::vector<InputFile> inputs{{project.file, "the project file"}};
    if (engine) inputs.push_back({*engine, "the engine"});
    for (const auto& named : project.namedFiles)
        inputs.push_back({named, "a file the project reads"});
    for (const auto& f : project.input.files)
        if (!f.source.empty()) inputs.push_back({f.source, "the source file"});
    return inputs;
}

int Build(const std::vector<std::string>& args, std::span<const std::uint8_t> builtIn,
          CliStreams& io) {
    Parsed p = Parse(args, 2, true, false);
    std::string file = OnePositional(p, "the project file");
    Project project = LoadProject(file, file);
    for (const std::string& warning : project.warnings)
        io.err << warning << "\n";
    auto enginePath = EnginePath(project, p);
    auto engine = EngineBytes(enginePath, builtIn);
    fs::path output = p.output ? fs::path(*p.output) : project.output;
    CheckOutputTarget(output, BuildInputs(project, enginePath));
    // A project may name its output inside a folder that a clean checkout lacks.
    std::error_code ec;
    if (output.has_parent_path() && !fs::create_directories(output.parent_path(), ec) && ec)
        throw WriteError("cannot make the folder " + output.parent_path().string() + ": " +
                         ec.message());
    bool draw = io.progressOnTerminal && IsTerminal(stderr);
    TerminalProgress progress(stderr, output.filename().string(), draw,
                              TerminalProgress::kDefaultThreshold,
                              draw ? TerminalColumns(stderr) : 80);
    // A signed build writes the unsigned installer beside the output first.
    fs::path written = output;
    if (project.signing) written += ".unsigned";
    WritePackage(project.input, engine, written,
                 [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); });
    progress.Finish();
    if (project.signing)
        for (const std::string& note : SignBuiltInstaller(written, output, *project.signing))
            io.err << "veldrane: note: " << note << "\n";
    return kExitOk;
}

int Inspect(const std::vector<std::string>& args, CliStreams& io) {
    Parsed p = Parse(args, 2, false, true);
    return InspectInstaller(OnePositional(p, "the installer to inspect"), p.json, io.out, io.err);
}

int Sign(const std::vector<std::string>& args, CliStreams& io) {
    SigningOptions o;
    std::optional<std::string> input, output, certificate, key, password, timestamp;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::optional<std::string>& slot) {
            if (slot) throw UsageError{a + " is given twice"};
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            slot = args[++i];
        };
        if (a == "--certificate")
            value(certificate);
        else if (a == "--key")
            value(key);
        else if (a == "--password-env")
            value(password);
        else if (a == "-ts" || a == "--timestamp")
            value(timestamp);
        else if (a == "-o" || a == "--output")
            value(output);
        else if (a.size() > 1 && a[0] == '-')
            throw UsageError{"unknown option \"" + a + "\""};
        else if (input)
            throw UsageError{"unexpected argument \"" + a + "\""};
        else
            input = a;
    }
    if (!input) throw UsageError{"missing the installer to sign"};
    if (!certificate) throw UsageError{"missing --certificate FILE"};
    o.certificate = *certificate;
    if (key) o.key = fs::path(*key);
    o.passwordVariable = password.value_or("");
    o.timestampUrl = timestamp.value_or("");
    for (const std::string& note : SignInstaller(*input, output.value_or(*input), o))
        io.err << "veldrane: note: " << note << "\n";
    return kExitOk;
}

int New(const std::vector<std::string>& args, CliStreams& io) {
    Parsed p = Parse(args, 2, false, false);
    fs::path dir = OnePositional(p, "the folder for the new project");
    WriteStarterProject(dir);
    io.out << "Wrote " << (dir / "project.toml").generic_string() << " and "
           << (dir / "files").generic_string() << "/; build it with: veldrane build "
           << (dir / "project.toml").generic_string() << "\n";
    return kExitOk;
}

} // namespace

std::string UsageText() {
    return UsageLine() +
           "\n"
           "Makes Windows installers: a TOML project file and the product's files become\n"
           "one setup.exe that installs, registers and uninstalls the product.\n"
           "\n"
           "commands:\n"
           "  build PROJECT.toml   build the installer the project describes\n"
           "      -o, --output FILE  where to write it (default: the project's [package] output)\n"
           "      --engine FILE      use this engine instead of the one built in\n"
           "  inspect SETUP.exe    show what an installer holds, checking every checksum\n"
           "      --json             as one JSON object\n"
           "  sign SETUP.exe       sign the installer (Authenticode, SHA-256) with osslsigncode\n"
           "      --certificate FILE a .p12/.pfx file, or a PEM certificate\n"
           "      --key FILE         the PEM key (default: in the certificate's file)\n"
           "      --password-env NAME  the environment variable that holds the key's password\n"
           "      -ts URL            an RFC 3161 time-stamp server\n"
           "      -o FILE            write the signed installer there instead\n"
           "  new DIR              write a starter project to DIR/project.toml, with DIR/files/\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 success, 1 errors, 2 wrong usage.\n";
}

int RunCli(const std::vector<std::string>& args, std::span<const std::uint8_t> engine,
           CliStreams io) {
    try {
        if (args.size() < 2) throw UsageError{"no command given"};
        const std::string& command = args[1];
        if (command == "--help" || command == "-h" || command == "help") {
            io.out << UsageText();
            return kExitOk;
        }
        if (command == "--version") {
            io.out << "veldrane " << VD_VERSION << "\n";
            return kExitOk;
        }
        if (command == "build") return Build(args, engine, io);
        if (command == "inspect") return Inspect(args, io);
        if (command == "sign") return Sign(args, io);
        if (command == "new") return New(args, io);
        throw UsageError{"unknown command \"" + command + "\""};
    } catch (const UsageError& e) {
        io.err << "veldrane: error: " << e.text << "\n" << UsageLine();
        return kExitUsage;
    } catch (const ProjectError& e) {
        io.err << e.what() << "\n";
    } catch (const WriteError& e) {
        io.err << "veldrane: error: " << e.what() << "\n";
    } catch (const SigningError& e) {
        io.err << "veldrane: error: " << e.what() << "\n";
    } catch (const NewProjectError& e) {
        io.err << "veldrane: error: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        io.err << "veldrane: error: out of memory\n";
    } catch (const std::exception& e) {
        io.err << "veldrane: error: " << e.what() << "\n";
    }
    return kExitError;
}

} // namespace vd::builder
