#pragma once
// The options of the builder's commands and their parser. Each command declares its
// options once; parsing, the "given twice" check and the command's --help all come
// from that declaration. Accepted forms: "--name VALUE", "--name=VALUE", "-x VALUE",
// "-xVALUE", switches alone, "--" before operands that begin with "-".
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vd::builder {

struct CliUsageError {
    std::string text;
};

struct OptionSyntax {
    std::string name;      // "--output"
    std::string shortName; // "-o", or empty
    std::string value;     // what it takes, "FILE"; empty for a switch
    std::string help;      // one line
    bool repeatable = false;
};

struct CommandSyntax {
    std::string name;     // "build"
    std::string operands; // "PROJECT.toml"
    std::string summary;  // one line
    std::vector<OptionSyntax> options;
    std::string exitStatus = {}; // what --help says of it; empty: 0 success, 1 errors, 2 usage
};

// What one command's arguments said, options by their long name.
struct Invocation {
    std::vector<std::string> operands;
    std::map<std::string, std::vector<std::string>> values;
    bool help = false;

    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
    std::vector<std::string> Values(const std::string& name) const;
    // The one operand the command takes; `what` names it in the error.
    std::string OneOperand(const char* what) const;
};

// `args` are the command's arguments, after its name. Throws CliUsageError.
Invocation ParseCommandArgs(const CommandSyntax& command, const std::vector<std::string>& args);

// "veldrane build PROJECT.toml [options]" and the options, one per line.
std::string CommandSynopsis(const CommandSyntax& command);
std::string CommandHelp(const CommandSyntax& command);

} // namespace vd::builder
