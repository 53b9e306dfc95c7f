#pragma once
// "${NAME}" and "${env:NAME}" in the string values of a project file, so a build
// script can hand in what changes per build (the version, the output's name). NAME is
// letters, digits and "_", not starting with a digit; "${NAME}" takes a --define,
// "${env:NAME}" an environment variable; "$${" is a literal "${". A value put in is
// not searched again. docs/project-file.md states the rule for users.
#include "project_error.h"

#include "toml_include.h"

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vd::builder {

using Lookup = std::function<std::optional<std::string>(const std::string&)>;

struct SubstitutionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether `name` may stand in "${NAME}" (and be given to --define).
bool IsSubstitutionName(std::string_view name);

// `text` with its substitutions made; throws SubstitutionError for the first that
// cannot be made.
std::string Substitute(std::string_view text, const std::map<std::string, std::string>& defines,
                       const Lookup& environment);

// Every string value below `root` (keys stay as written); each value that fails is an
// error at that value in `diagnostics`.
void SubstituteValues(toml::table& root, const std::string& file,
                      const std::map<std::string, std::string>& defines, const Lookup& environment,
                      Diagnostics& diagnostics);

} // namespace vd::builder
