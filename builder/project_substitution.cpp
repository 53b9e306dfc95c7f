/*
 * Rewrites the string values of a parsed TOML tree in place. SubstituteValues binds its inputs
 * into a Walk, whose Node recurses through tables and arrays and hands strings to String, which
 * calls Substitute. Substitute builds its result from left to right and throws at the first
 * failure. String turns that exception into a diagnostic and the walk goes on, so one run can
 * report several bad values.
 */
#include "project_substitution.h"

namespace vd::builder {

bool IsSubstitutionName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
              (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

std::string Substitute(std::string_view text, const std::map<std::string, std::string>& defines,
                       const Lookup& environment) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Tested before "${", or the first "$" would be copied and the rest taken for a
        // substitution. "$${A}" puts out "${", moves on three characters and copies "A}", giving
        // "${A}".
        if (text.substr(i, 3) == "$${") {
            out += "${";
            i += 3;
            continue;
        }
        if (text.substr(i, 2) != "${") {
            out += text[i++];
            continue;
        }
        // The first "}" ends the name, so substitutions do not nest. "${}" gets past this point
        // with an empty name, which IsSubstitutionName then refuses.
        auto close = text.find('}', i + 2);
        if (close == std::string_view::npos)
            throw SubstitutionError(
                "\"${\" has no closing \"}\"; write \"$${\" for a literal \"${\"");
        // For "${env:HOME}" at i = 0, close is 10, inner is the 8 characters "env:HOME", name is
        // "HOME", and scanning resumes at 11.
        std::string inner(text.substr(i + 2, close - i - 2));
        bool env = inner.starts_with("env:");
        std::string name = env ? inner.substr(4) : inner;
        if (!IsSubstitutionName(name))
            throw SubstitutionError("\"${" + inner +
                                    "}\" names nothing to put in: use ${NAME} or ${env:NAME} with "
                                    "letters, digits and _, or \"$${\" for a literal \"${\"");
        std::optional<std::string> value;
        if (env) {
            value = environment(name);
            // Only nullopt counts as not set; an empty string from the lookup is put in as it is.
            if (!value)
                throw SubstitutionError("\"${env:" + name + "}\": the environment variable " +
                                        name + " is not set");
        } else {
            auto found = defines.find(name);
            if (found == defines.end())
                throw SubstitutionError(
                    "\"${" + name + "}\" is not defined; give it with --define " + name + "=VALUE");
            value = found->second;
        }
        out += *value;
        i = close + 1;
    }
    return out;
}

namespace {

// Holds references only, so it must not outlive the arguments of SubstituteValues.
struct Walk {
    const std::string& file;
    const std::map<std::string, std::string>& defines;
    const Lookup& environment;
    Diagnostics& diagnostics;

    // Numbers, booleans and dates match no branch and stay untouched.
    void Node(toml::node& node) {
        if (auto table = node.as_table())
            for (auto&& [key, value] : *table)
                Node(value);
        else if (auto array = node.as_array())
            for (auto& item : *array)
                Node(item);
        else if (auto text = node.as_string())
            String(*text);
    }

    void String(toml::value<std::string>& value) {
        const std::string& text = value.get();
        if (text.find("${") == std::string::npos) return;
        try {
            // The new string is complete before it is assigned, so `text`, which refers into
            // `value`, stays valid while it is read. On a throw the value keeps its written form.
            value = Substitute(text, defines, environment);
        } catch (const SubstitutionError& e) {
            auto at = value.source().begin;
            diagnostics.Error(ProjectError({file, at.line, at.column}, e.what()));
        }
    }
};

} // namespace

void SubstituteValues(toml::table& root, const std::string& file,
                      const std::map<std::string, std::string>& defines, const Lookup& environment,
                      Diagnostics& diagnostics) {
    Walk walk{file, defines, environment, diagnostics};
    walk.Node(root);
}

} // namespace vd::builder
