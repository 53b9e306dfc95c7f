/*
 * Parses a command's arguments against its declared syntax and writes its help from the same
 * declaration. ParseCommandArgs walks the arguments once, from left to right, and files each
 * option's values under its long name, whichever form was typed. The accessors of Invocation then
 * read that result, and mistakes in the arguments leave as CliUsageError.
 */
#include "cli_options.h"

#include <algorithm>

namespace vd::builder {

// For a repeated option the last value wins; Values() returns them all. A switch that was given
// yields an empty string, not nullopt.
std::optional<std::string> Invocation::Value(const std::string& name) const {
    auto found = values.find(name);
    if (found == values.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

std::vector<std::string> Invocation::Values(const std::string& name) const {
    auto found = values.find(name);
    return found == values.end() ? std::vector<std::string>{} : found->second;
}

// With several operands the second is reported, as the first one that is too many.
std::string Invocation::OneOperand(const char* what) const {
    if (operands.empty()) throw CliUsageError{std::string("missing ") + what};
    if (operands.size() > 1) throw CliUsageError{"unexpected argument \"" + operands[1] + "\""};
    return operands[0];
}

namespace {

const OptionSyntax* FindLong(const CommandSyntax& c, const std::string& name) {
    for (auto& o : c.options)
        if (o.name == name) return &o;
    return nullptr;
}

// A short option, alone ("-o") or with its value joined on ("-ofile").
const OptionSyntax* FindShort(const CommandSyntax& c, const std::string& arg) {
    // The first match in declaration order wins, and options with a value match by prefix. An
    // option "-t FILE" declared before "-ts URL" would therefore take "-ts" as "-t" with the value
    // "s". Switches must match exactly.
    for (auto& o : c.options)
        if (!o.shortName.empty() &&
            (arg == o.shortName || (!o.value.empty() && arg.starts_with(o.shortName))))
            return &o;
    return nullptr;
}

} // namespace

Invocation ParseCommandArgs(const CommandSyntax& command, const std::vector<std::string>& args) {
    Invocation in;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            in.operands.insert(in.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               args.end());
            break;
        }
        // Parsing goes on after the flag, so a later unknown option is still an error even when
        // help was asked for.
        if (a == "--help" || a == "-h") {
            in.help = true;
            continue;
        }
        // A lone "-" and an empty argument count as operands.
        if (a.size() < 2 || a[0] != '-') {
            in.operands.push_back(a);
            continue;
        }
        const OptionSyntax* option = nullptr;
        std::optional<std::string> joined;
        if (a.starts_with("--")) {
            auto equals = a.find('=');
            // Splits at the first "=", so "--output=a=b" gives the value "a=b". Without one,
            // find() returns npos and substr() keeps the whole argument.
            option = FindLong(command, a.substr(0, equals));
            if (option && equals != std::string::npos) joined = a.substr(equals + 1);
        } else {
            option = FindShort(command, a);
            if (option && a.size() > option->shortName.size()) {
                // "-o=FILE" like "--output=FILE"; "-DNAME=VALUE" joins on directly.
                auto rest = a.substr(option->shortName.size());
                joined = rest.starts_with('=') ? rest.substr(1) : rest;
            }
        }
        if (!option) throw CliUsageError{"unknown option \"" + a + "\""};
        // Keyed by the long name, so "-o a --output b" is caught as the same option given twice.
        auto& slot = in.values[option->name];
        if (!slot.empty() && !option->repeatable)
            throw CliUsageError{option->name + " is given twice"};
        if (option->value.empty()) {
            // Tests whether a value was joined on, not whether it has text, so "--json=" is
            // refused as well.
            if (joined) throw CliUsageError{option->name + " takes no value"};
            // The empty entry makes the slot non-empty, which is what the check for a second use
            // looks at.
            slot.push_back("");
            continue;
        }
        // The next argument is taken as it is, even when it begins with "-": "--output --json"
        // sets the output to "--json".
        if (!joined && i + 1 < args.size()) joined = args[++i];
        if (!joined || joined->empty())
            throw CliUsageError{option->name + " needs a value (" + option->value + ")"};
        slot.push_back(*joined);
    }
    return in;
}

std::string CommandSynopsis(const CommandSyntax& command) {
    std::string line = "veldrane " + command.name;
    if (!command.operands.empty()) line += " " + command.operands;
    // One or two options are spelled out, as in "inspect SETUP.exe [--json]"; three or more shrink
    // to "[options]".
    if (command.options.size() > 2) return line + " [options]";
    for (auto& o : command.options) {
        line += " [" + (o.shortName.empty() ? o.name : o.shortName);
        if (!o.value.empty()) line += " " + o.value;
        line += "]";
    }
    return line;
}

std::string CommandHelp(const CommandSyntax& command) {
    std::string text = "usage: " + CommandSynopsis(command) + "\n\n" + command.summary + "\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (auto& o : command.options) {
        // Four spaces stand in for "-o, ", so long names line up under those with a two-character
        // short name.
        std::string left = o.shortName.empty() ? "    " + o.name : o.shortName + ", " + o.name;
        if (!o.value.empty()) left += " " + o.value;
        rows.push_back({left, o.help + (o.repeatable ? " (repeatable)" : "")});
    }
    rows.push_back({"-h, --help", "show this help"});
    // The width is taken over all rows, the help row included, so the subtraction below can't go
    // negative.
    std::size_t width = 0;
    for (auto& row : rows)
        width = std::max(width, row.first.size());
    text += "\noptions:\n";
    for (auto& [left, right] : rows)
        text += "  " + left + std::string(width - left.size() + 2, ' ') + right + "\n";
    bool values = std::any_of(command.options.begin(), command.options.end(),
                              [](const OptionSyntax& o) { return !o.value.empty(); });
    if (values) text += "\nAn option that takes a value also takes it as --option=VALUE.\n";
    text +=
        "\nExit status: " +
        (command.exitStatus.empty() ? "0 success, 1 errors, 2 wrong usage" : command.exitStatus) +
        ".\n";
    return text;
}

} // namespace vd::builder
