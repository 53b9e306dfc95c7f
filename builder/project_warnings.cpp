// Warnings about what loads but will likely not do what was meant: %Variables% the
// installer does not know, and shortcuts or launches of files the package never
// installs. docs/project-file.md ("Warnings") states the rules for users.
#include "project_context.h"

#include "operations/variables.h"

#include <algorithm>
#include <cctype>

namespace vd::builder {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which the
// bytes of non-ASCII UTF-8 can be.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Environment variables every Windows sets, which the installer's environment step
// expands after its own variables.
constexpr std::string_view kWindowsEnvironment[] = {"ALLUSERSPROFILE",
                                                    "APPDATA",
                                                    "CommonProgramFiles",
                                                    "CommonProgramFiles(x86)",
                                                    "CommonProgramW6432",
                                                    "COMPUTERNAME",
                                                    "ComSpec",
                                                    "HOMEDRIVE",
                                                    "HOMEPATH",
                                                    "LOCALAPPDATA",
                                                    "NUMBER_OF_PROCESSORS",
                                                    "OS",
                                                    "Path",
                                                    "PATHEXT",
                                                    "PROCESSOR_ARCHITECTURE",
                                                    "ProgramData",
                                                    "ProgramFiles",
                                                    "ProgramFiles(x86)",
                                                    "ProgramW6432",
                                                    "PUBLIC",
                                                    "SystemDrive",
                                                    "SystemRoot",
                                                    "TEMP",
                                                    "TMP",
                                                    "USERDOMAIN",
                                                    "USERNAME",
                                                    "USERPROFILE",
                                                    "windir"};

// Parentheses count because of names such as "ProgramFiles(x86)".
bool NameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '(' || c == ')';
}

// What is wrong with the variable `name` (between its % signs), or empty.
std::string VariableProblem(const std::string& name) {
    std::string lower = Lower(name), best;
    // Starting at 3 allows at most two edits, and d * 3 <= size scales that to the name: none for
    // one or two characters, one for three to five, two from six on. Otherwise short names would
    // draw unrelated suggestions.
    std::size_t bestDistance = 3;
    for (const VariableToken& token : kVariableTokens) {
        // Token texts carry their % signs: "%Name%" has length 6, so 4 characters from index 1
        // give "Name".
        std::string_view known(token.text + 1, std::strlen(token.text) - 2);
        // A token with exactCase that differs only in case is no match. Its distance is then 0, so
        // it becomes the suggestion and shows the right spelling.
        if (known == name || (!token.exactCase && Lower(known) == lower)) return {};
        auto d = EditDistance(lower, Lower(known));
        if (d < bestDistance && d * 3 <= lower.size()) bestDistance = d, best = known;
    }
    // An exact match here still clears the name, even if a near installer variable was already
    // found. A Windows name replaces that suggestion only when strictly closer.
    for (std::string_view known : kWindowsEnvironment) {
        if (Lower(known) == lower) return {};
        auto d = EditDistance(lower, Lower(known));
        if (d < bestDistance && d * 3 <= lower.size()) bestDistance = d, best = known;
    }
    std::string text =
        "\"%" + name + "%\" is no variable of the installer nor of Windows' usual environment";
    if (!best.empty()) text += " (did you mean \"%" + best + "%\"?)";
    return text;
}

} // namespace

std::size_t CheckPathVariables(const TableReader& r, std::string_view key, std::string_view text) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // When a "%" opens no variable, the scan moves on by just one character, so the next "%"
        // can still open one: in "%1%TEMP%" the first is passed over and TEMP is found from the
        // second.
        if (text[i] != '%') continue;
        std::size_t end = i + 1;
        while (end < text.size() && NameChar(text[end]))
            ++end;
        // "%1", "%*" and a lone "%" are the shell's or literal: no variable.
        if (end >= text.size() || text[end] != '%' || end == i + 1 ||
            !std::isalpha(static_cast<unsigned char>(text[i + 1])))
            continue;
        auto problem = VariableProblem(std::string(text.substr(i + 1, end - i - 1)));
        if (!problem.empty()) r.Warn(key, problem), ++found;
        // Jumps to the closing "%", which the loop then steps past; otherwise it would be taken as
        // the opening of another name.
        i = end;
    }
    return found;
}

// Takes the program out of a command line, without arguments or quotes. A blank command gives an
// empty string. Unquoted text ends at the first space, so a path with spaces comes out whole only
// when quoted.
std::string LaunchedProgram(std::string_view command) {
    auto start = command.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    command.remove_prefix(start);
    if (command.starts_with('"')) {
        auto close = command.find('"', 1);
        // For "\"a b.exe\" /s" close is 8, so 7 characters from index 1 give "a b.exe". With no
        // closing quote, everything after the opening one is taken.
        return std::string(command.substr(1, close == std::string_view::npos ? close : close - 1));
    }
    return std::string(command.substr(0, command.find(' ')));
}

// The entries of `installed` must be lower case, use backslashes and be relative to the
// installation folder, because they are compared exactly with targets brought into that form.
// "%InstallDir%/bin/App.exe" is looked up as "bin\app.exe".
void CheckInstalledTargets(const LoadContext& cx, const std::vector<std::string>& installed) {
    constexpr std::string_view kInstallDir = "%installdir%\\";
    for (const InstalledTarget& target : cx.installedTargets) {
        std::string path = Lower(target.path);
        std::replace(path.begin(), path.end(), '/', '\\');
        // Only what lies below the installation folder is known here.
        if (!path.starts_with(kInstallDir)) continue;
        std::string rest = path.substr(kInstallDir.size());
        // A further "%" may be a variable whose value is not known at build time, so such a path
        // is passed over rather than warned about.
        if (rest.empty() || rest.find('%') != std::string::npos) continue;
        if (std::find(installed.begin(), installed.end(), rest) != installed.end()) continue;
        // Quotes target.path, not the lowered copy, so the user sees the spelling from the project
        // file.
        cx.Warn(target.place,
                target.what + " \"" + target.path + "\" is no file the package installs");
    }
}

} // namespace vd::builder
