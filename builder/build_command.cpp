/*
 * Carries out the build command: loads the project, picks an engine, packs both into an installer,
 * signs it if the project asks for that, and reports the result as one line of text or a JSON
 * object. RunBuild fixes the order, with the helpers above it each serving one step. Usage errors,
 * warnings treated as errors and an unsuitable output path stop it before it makes a folder or
 * writes the package. What the report needs is gathered in a Built value, filled in after the
 * package is written.
 */
#include "build_command.h"

#include "crash_report.h"
#include "json.h"
#include "output_file.h"
#include "package_writer.h"
#include "progress.h"
#include "project.h"
#include "project_substitution.h"
#include "signing.h"
#include "sources.h"

#include "package/password.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace vd::builder {

namespace fs = std::filesystem;

const CommandSyntax& BuildCommandSyntax() {
    // The option names are also the keys by which RunBuild and Defines query the Invocation, so
    // renaming one means changing both places.
    static const CommandSyntax syntax{
        "build",
        "PROJECT.toml",
        "Builds the installer the project describes.",
        {
            {"--output", "-o", "FILE",
             "where to write it (default: the project's [package] output)"},
            {"--engine", "", "FILE", "use this engine instead of the one built in"},
            {"--define", "-D", "NAME=VALUE", "what ${NAME} in the project's values stands for",
             true},
            {"--quiet", "-q", "", "print nothing but errors and warnings"},
            {"--verbose", "-v", "", "print each file read and written, one line each"},
            {"--json", "", "", "print what was built as one JSON object"},
            {"--werror", "", "", "treat warnings as errors: report them, write nothing"},
        }};
    return syntax;
}

std::string GroupedNumber(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Puts a comma where a multiple of three digits remains: 1234567 gets one before i = 1 and
        // one before i = 4, giving 1,234,567. Testing `i` first prevents a leading comma in
        // numbers such as 123456.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

// Returns a copy even of the built-in engine, because RunBuild passes the bytes on to
// WriteCrashChannel, while the built-in span is read-only.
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
        // Rethrown as WriteError, with a prefix that tells a bad engine file from a bad source
        // file.
        throw WriteError(std::string("engine: ") + e.what());
    }
}

// Everything the build reads, which its output must not replace.
std::vector<InputFile> BuildInputs(const Project& project, const std::optional<fs::path>& engine) {
    std::vector<InputFile> inputs{{project.file, "the project file"}};
    if (engine) inputs.push_back({*engine, "the engine"});
    for (const auto& named : project.namedFiles)
        inputs.push_back({named, "a file the project reads"});
    // An entry without a source path has no file on disk that the output could overwrite.
    for (const auto& f : project.input.files)
        if (!f.source.empty()) inputs.push_back({f.source, "the source file"});
    return inputs;
}

std::map<std::string, std::string> Defines(const Invocation& in) {
    std::map<std::string, std::string> defines;
    for (const std::string& d : in.Values("--define")) {
        // Splits at the first equals sign, so "A=b=c" defines A as "b=c" and "A=" defines it as
        // empty. When a name is given twice, the later value wins.
        auto equals = d.find('=');
        std::string name = d.substr(0, equals);
        if (equals == std::string::npos || !IsSubstitutionName(name))
            throw CliUsageError{"--define takes NAME=VALUE, with a NAME of letters, digits and "
                                "_, not \"" +
                                d + "\""};
        defines[name] = d.substr(equals + 1);
    }
    return defines;
}

std::string Sha256Hex(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw WriteError("cannot read back " + file.string());
    Sha256 hash;
    std::vector<char> buffer(1 << 20);
    // The last piece is usually shorter than the buffer, which makes read() fail although bytes
    // arrived; gcount() lets them be hashed too. For 2.5 MiB the third read fails with half a MiB
    // delivered, and the fourth delivers nothing and ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        hash.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    // The loop ends the same way at the end of the file and on a read error; bad() tells them
    // apart, so a partial hash is not reported.
    if (in.bad()) throw WriteError("cannot read back " + file.string());
    std::uint8_t digest[Sha256::kDigestSize];
    hash.Final(digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (auto b : digest)
        hex += {kHex[b >> 4], kHex[b & 15]};
    return hex;
}

struct Built {
    fs::path output;
    WriteResult result;
    std::size_t files = 0;
    double seconds = 0;
};

std::string SummaryLine(const Built& b) {
    std::string line = "veldrane: wrote " + b.output.string() + ": " +
                       GroupedNumber(b.result.outputSize) + " bytes, " + GroupedNumber(b.files) +
                       (b.files == 1 ? " file" : " files");
    // Without payload there is no ratio, and the division below would be by zero. With 1000 bytes
    // stored in 333 the line says 33%.
    if (b.result.payloadBytes) {
        auto percent = std::lround(100.0 * static_cast<double>(b.result.dataBytes) /
                                   static_cast<double>(b.result.payloadBytes));
        line += ", " + GroupedNumber(b.result.payloadBytes) + " bytes of data stored in " +
                GroupedNumber(b.result.dataBytes) + " (" + std::to_string(percent) + "%)";
    }
    char time[32];
    std::snprintf(time, sizeof time, ", %.2f s", b.seconds);
    return line + time;
}

void WriteJson(std::ostream& out, const Built& b, const std::vector<Diagnostic>& warnings) {
    JsonWriter json(out);
    json.BeginObject();
    json.Key("output");
    json.String(b.output.string());
    // 64-bit numbers as strings: JSON readers that hold numbers as doubles lose digits.
    json.Key("size");
    json.String(std::to_string(b.result.outputSize));
    json.Key("sha256");
    // Hashes the file on disk, so the output must be complete, signature included, before
    // WriteJson is called.
    json.String(Sha256Hex(b.output));
    json.Key("files");
    json.UInt(b.files);
    json.Key("payloadBytes");
    json.String(std::to_string(b.result.payloadBytes));
    json.Key("storedBytes");
    json.String(std::to_string(b.result.dataBytes));
    json.Key("ratio");
    // An empty payload gives null, so a reader can tell "no ratio" from a ratio of 0.
    if (b.result.payloadBytes)
        json.Double(static_cast<double>(b.result.dataBytes) /
                    static_cast<double>(b.result.payloadBytes));
    else
        json.Null();
    json.Key("seconds");
    json.Double(std::round(b.seconds * 1000) / 1000);
    json.Key("warnings");
    json.BeginArray();
    for (const Diagnostic& w : warnings) {
        json.BeginObject();
        json.Key("file");
        json.String(w.place.file);
        json.Key("line");
        json.UInt(w.place.line);
        json.Key("column");
        json.UInt(w.place.column);
        json.Key("text");
        json.String(w.text);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

void MakeOutputFolder(const fs::path& output) {
    // A project may name its output inside a folder that a clean checkout lacks.
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so `ec` decides
    // whether it failed. A bare file name has no parent path and needs no folder.
    if (output.has_parent_path() && !fs::create_directories(output.parent_path(), ec) && ec)
        throw WriteError("cannot make the folder " + output.parent_path().string() + ": " +
                         ec.message());
}

} // namespace

int RunBuild(const Invocation& in, std::span<const std::uint8_t> builtIn, CliStreams& io) {
    auto start = std::chrono::steady_clock::now();
    bool quiet = in.Has("--quiet"), verbose = in.Has("--verbose"), json = in.Has("--json");
    if (quiet && verbose) throw CliUsageError{"--quiet and --verbose exclude each other"};
    LoadOptions options;
    options.defines = Defines(in);
    std::string file = in.OneOperand("the project file");
    Project project = LoadProject(file, file, options);

    bool werror = in.Has("--werror");
    // Warnings are printed even with --quiet, and before the --werror exit, so a refused build
    // still shows what stopped it.
    for (const Diagnostic& w : project.warnings)
        io.err << (werror ? FormatError(w.place, w.text + " [--werror]")
                          : FormatWarning(w.place, w.text))
               << "\n";
    if (werror && !project.warnings.empty()) return kExitError;

    // The command line takes precedence over the project's engine; if neither names one,
    // EngineBytes falls back to the built-in engine.
    auto enginePath =
        in.Value("--engine") ? std::optional<fs::path>(*in.Value("--engine")) : project.engine;
    auto engine = EngineBytes(enginePath, builtIn);
    // Has to come before WritePackage, which takes these engine bytes for the installer.
    WriteCrashChannel(engine, project.crashReport);
    fs::path output = in.Value("--output") ? fs::path(*in.Value("--output")) : project.output;
    auto inputs = BuildInputs(project, enginePath);
    // Checked before the folder is made and the package written, while the files the build reads
    // are still untouched.
    CheckOutputTarget(output, inputs);
    // With --json, stdout holds the object alone.
    std::ostream& log = json ? io.err : io.out;
    if (verbose) {
        for (const InputFile& input : inputs)
            log << "veldrane: reads " << input.path.string() << " (" << input.role << ")\n";
        if (!enginePath)
            log << "veldrane: uses the built-in engine (" << GroupedNumber(engine.size())
                << " bytes)\n";
        log << "veldrane: writes " << output.string() << "\n";
    }
    MakeOutputFolder(output);
    // The bar needs both the caller's consent and a real terminal on stderr; otherwise the width
    // is a fixed 80 and the terminal is not asked.
    bool draw = io.progressOnTerminal && IsTerminal(stderr);
    TerminalProgress progress(stderr, output.filename().string(), draw,
                              TerminalProgress::kDefaultThreshold,
                              draw ? TerminalColumns(stderr) : 80);
    Built built;
    built.output = output;
    // A signed build writes the unsigned installer beside the output first.
    fs::path written = output;
    // Appends to the file name without a separator: setup.exe is first written as
    // setup.exe.unsigned, and signing then produces setup.exe from it.
    if (project.signing) written += ".unsigned";
    built.result =
        WritePackage(project.input, engine, written, [&](std::uint64_t done, std::uint64_t total) {
            progress.Update(done, total);
        });
    progress.Finish();
    if (project.signing) {
        for (const std::string& note : SignBuiltInstaller(written, output, *project.signing))
            io.err << "veldrane: note: " << note << "\n";
        // WritePackage reported the size of the unsigned file, so the size is read again from the
        // signed output. The payload figures do not depend on the signature and stay.
        built.result.outputSize = fs::file_size(output); // with its signature
    }
    built.files = project.input.files.size();
    built.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // --json is tested first, so together with --quiet the object is still printed; --quiet drops
    // just the summary line.
    if (json)
        WriteJson(io.out, built, project.warnings);
    else if (!quiet)
        io.out << SummaryLine(built) << "\n";
    return kExitOk;
}

} // namespace vd::builder
