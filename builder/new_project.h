#pragma once
// `veldrane new DIR`: a starter project that builds as written. It installs
// everything under DIR/files/, subfolders included, into the installation folder.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vd::builder {

struct NewProjectError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The commented project file for a product of that name.
std::string StarterProjectText(const std::string& productName);

// Writes DIR/project.toml and DIR/files/readme.txt. Refuses to replace an existing
// project file; the folders are created as needed.
void WriteStarterProject(const std::filesystem::path& dir);

} // namespace vd::builder
