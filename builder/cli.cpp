#include "cli.h"

#include "core/build_info.h"
#include "build_command.h"
#include "cli_options.h"
#include "diff.h"
#include "inspect.h"
#include "new_project.h"
#include "package_writer.h"
#include "project_error.h"
#include "signing.h"

#include <cstdio>

namespace vd::builder {

namespace fs = std::filesystem;

namespace {

int Inspect(const Invocation& in, std::span<const std::uint8_t> engine, CliStreams& io) {
    return InspectInstaller(in.OneOperand("the installer to inspect"), in.Has("--json"), io.out,
                            io.err, engine);
}

int Sign(const Invocation& in, std::span<const std::uint8_t>, CliStreams& io) {
    SigningOptions o;
    const std::string input = in.OneOperand("the installer to sign");
    // Value() gives nullopt for an option that was not given, so this test has to come before the
    // dereference below.
    if (!in.Value("--certificate")) throw CliUsageError{"missing --certificate FILE"};
    o.certificate = *in.Value("--certificate");
    if (in.Value("--key")) o.key = fs::path(*in.Value("--key"));
    o.passwordVariable = in.Value("--password-env").value_or("");
    o.timestampUrl = in.Value("--timestamp").value_or("");
    // Without --output the output path is the input path, so the installer is signed in place.
    const std::string output = in.Value("--output").value_or(input);
    for (const std::string& note : SignInstaller(input, output, o))
        io.err << "veldrane: note: " << note << "\n";
    return kExitOk;
}

int Diff(const Invocation& in, std::span<const std::uint8_t>, CliStreams& io) {
    // OneOperand() can't serve a command with two operands, so the counts are checked here: none,
    // one, and more than two each get their own message. With "a b c" the error names "c".
    if (in.operands.size() < 2)
        throw CliUsageError{in.operands.empty() ? "missing the two installers to compare"
                                                : "missing the second installer to compare"};
    if (in.operands.size() > 2)
        throw CliUsageError{"unexpected argument \"" + in.operands[2] + "\""};
    // The result is the exit status as it stands, and for this command 1 means "different", not a
    // failure.
    return DiffInstallerFiles(in.operands[0], in.operands[1], in.Has("--json"), io.out, io.err);
}

int New(const Invocation& in, std::span<const std::uint8_t>, CliStreams& io) {
    fs::path dir = in.OneOperand("the folder for the new project");
    WriteStarterProject(dir);
    // generic_string() writes forward slashes on Windows too, which matches the "/" added after
    // the folder name.
    io.out << "Wrote " << (dir / "project.toml").generic_string() << " and "
           << (dir / "files").generic_string() << "/; build it with: veldrane build "
           << (dir / "project.toml").generic_string() << "\n";
    return kExitOk;
}

struct Command {
    // A reference, not a copy: the syntax must outlive the table. The constants below do so by
    // having static storage.
    const CommandSyntax& syntax;
    int (*run)(const Invocation&, std::span<const std::uint8_t>, CliStreams&);
};

const CommandSyntax kInspect{"inspect",
                             "SETUP.exe",
                             "Shows what an installer holds, checking every checksum.",
                             {{"--json", "", "", "print it as one JSON object"}}};
const CommandSyntax kSign{
    "sign",
    "SETUP.exe",
    "Signs an installer (Authenticode, SHA-256) with osslsigncode.",
    {{"--certificate", "", "FILE", "a .p12/.pfx file, or a PEM certificate"},
     {"--key", "", "FILE", "the PEM key (default: in the certificate's file)"},
     {"--password-env", "", "NAME", "the environment variable that holds the key's password"},
     {"--timestamp", "-ts", "URL", "an RFC 3161 time-stamp server"},
     {"--output", "-o", "FILE", "write the signed installer there instead"}}};
const CommandSyntax kDiff{"diff",
                          "A.exe B.exe",
                          "Lists what differs between two installers (exit 1 when anything does).",
                          {{"--json", "", "", "print the differences as one JSON object"}},
                          "0 the same, 1 different, 2 wrong usage or an unreadable installer"};
const CommandSyntax kNew{
    "new", "DIR", "Writes a commented starter project to DIR/project.toml, with DIR/files/.", {}};

// Built on the first call, then shared. The order of the entries is the order in which UsageText()
// lists them.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {BuildCommandSyntax(), RunBuild},
        {kInspect, Inspect},
        {kSign, Sign},
        {kDiff, Diff},
        {kNew, New},
    };
    return commands;
}

// The pointer stays valid for the rest of the run because the table is static and const. An
// unknown name gives nullptr, which both callers turn into a usage error.
const Command* FindCommand(const std::string& name) {
    for (const Command& c : Commands())
        if (c.syntax.name == name) return &c;
    return nullptr;
}

// A usage mistake: what is wrong, and where the help is.
int Usage(CliStreams& io, const std::string& text, const std::string& command) {
    // An empty command means the mistake came before a command was known, so the hint points to
    // the general help.
    std::string help = command.empty() ? "veldrane --help" : "veldrane " + command + " --help";
    io.err << "veldrane: error: " << text << "\nveldrane: run \"" << help << "\" for the usage\n";
    return kExitUsage;
}

int RunCommand(const Command& command, const std::vector<std::string>& args,
               std::span<const std::uint8_t> engine, CliStreams& io) {
    Invocation in;
    // The try covers the handler as well as the parser, since handlers throw CliUsageError too,
    // for a missing operand for example. CliUsageError is not a std::exception, so RunCli's
    // handlers would not catch it.
    try {
        in = ParseCommandArgs(command.syntax, args);
        // Tested before the handler runs, so "sign --help" works without an installer or a
        // certificate.
        if (in.help) {
            io.out << CommandHelp(command.syntax);
            return kExitOk;
        }
        return command.run(in, engine, io);
    } catch (const CliUsageError& e) {
        return Usage(io, e.text, command.syntax.name);
    }
}

} // namespace

std::string UsageText() {
    std::string text = "usage:";
    // The comparison holds just for the first command, which follows "usage:" on the same line.
    // Later ones are indented by seven spaces, the width of "usage: ".
    for (const Command& c : Commands())
        text += (text == "usage:" ? " " : "       ") + CommandSynopsis(c.syntax) + "\n";
    text += "       veldrane --help | --version\n"
            "\n"
            "Makes Windows installers: a TOML project file and the product's files become\n"
            "one setup.exe that installs, registers and uninstalls the product.\n"
            "\n"
            "commands:\n";
    for (const Command& c : Commands()) {
        std::string left = c.syntax.name + " " + c.syntax.operands;
        // Pads the left column to 20 characters: "sign SETUP.exe" has 14 and gets 6 spaces. A left
        // side of 20 or more still gets one space, and the test keeps the unsigned subtraction
        // from wrapping.
        text += "  " + left + std::string(left.size() < 20 ? 20 - left.size() : 1, ' ') +
                c.syntax.summary + "\n";
    }
    text += "\n"
            "\"veldrane COMMAND --help\" lists a command's options.\n"
            "Exit status: 0 success, 1 errors, 2 wrong usage (diff: 0 the same, 1 different).\n";
    return text;
}

int RunCli(const std::vector<std::string>& args, std::span<const std::uint8_t> engine,
           CliStreams io) {
    try {
        // args[0] is the program's own name, so a command needs at least two entries.
        if (args.size() < 2) return Usage(io, "no command given", "");
        const std::string& name = args[1];
        std::vector<std::string> rest(args.begin() + 2, args.end());
        if (name == "--help" || name == "-h" || name == "help") {
            // "help sign" shows the help of that command, while "--help sign" ignores what follows
            // and shows the general text.
            if (name == "help" && !rest.empty()) {
                const Command* command = FindCommand(rest[0]);
                if (!command) return Usage(io, "unknown command \"" + rest[0] + "\"", "");
                io.out << CommandHelp(command->syntax);
                return kExitOk;
            }
            io.out << UsageText();
            return kExitOk;
        }
        if (name == "--version") {
            io.out << "veldrane " << VD_VERSION << "\n";
            return kExitOk;
        }
        const Command* command = FindCommand(name);
        if (!command) return Usage(io, "unknown command \"" + name + "\"", "");
        return RunCommand(*command, rest, engine, io);
    } catch (const ProjectErrors& e) {
        // One project can carry several errors; each is printed with its place, then the number of
        // those left out, if any.
        for (const Diagnostic& d : e.all())
            io.err << FormatError(d.place, d.text) << "\n";
        if (e.omitted()) io.err << "veldrane: error: " << e.omitted() << " more errors\n";
    } catch (const ProjectError& e) {
        io.err << e.what() << "\n";
    } catch (const WriteError& e) {
        io.err << "veldrane: error: " << e.what() << "\n";
    } catch (const SigningError& e) {
        io.err << "veldrane: error: " << e.what() << "\n";
    } catch (const NewProjectError& e) {
        io.err << "veldrane: error: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler, which would otherwise catch bad_alloc as
        // its base class.
        io.err << "veldrane: error: out of memory\n";
    } catch (const std::exception& e) {
        io.err << "veldrane: error: " << e.what() << "\n";
    }
    // Reached only from the handlers above, as each path through the try block returns.
    return kExitError;
}

} // namespace vd::builder
