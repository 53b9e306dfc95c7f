/*
 * Creates the folder and files of a starter project. WriteStarterProject refuses an existing
 * project file, makes the folders, derives a product name from the folder's name, and writes the
 * filled-in template and a sample file to install. Failures are reported as NewProjectError with
 * the path and, where known, the system's reason.
 */
#include "new_project.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vd::builder {

namespace fs = std::filesystem;

namespace {

// The folder's name when it makes a fair product name, else a neutral one.
std::string ProductNameFor(const fs::path& dir) {
    auto name = fs::absolute(dir).lexically_normal().filename().string();
    // A path ending in a separator has an empty filename: "." in /work/app normalizes to
    // "/work/app/", so the name comes from the parent path, "app". For the root folder it stays
    // empty and the neutral name is used.
    if (name.empty()) name = fs::absolute(dir).lexically_normal().parent_path().filename().string();
    // The name goes unescaped into the template's TOML strings, so the accepted characters include
    // no quote, backslash or line break.
    bool plain = !name.empty() && name.size() <= 60 &&
                 name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789 .-_+") == std::string::npos;
    if (!plain || name == "." || name == "..") return "My Product";
    // Only the first letter changes: "my-app" becomes "My-app".
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

void WriteText(const fs::path& path, const std::string& text) {
    auto fail = [&] {
        throw NewProjectError("cannot write " + path.generic_string() + ": " +
                              (errno ? std::strerror(errno) : "the write failed"));
    };
    // Streams need not set errno when they fail. Clearing it keeps an older error from being
    // reported as the cause.
    errno = 0;
    std::ofstream out(path, std::ios::binary);
    if (!out) fail();
    out << text;
    // A short text may sit in the stream's buffer until here. Without the flush, an error would
    // surface only in the destructor, which reports nothing.
    if (!out.flush()) fail();
}

} // namespace

// The name is pasted in as it stands, in double-quoted and single-quoted TOML strings and in
// comments, so the caller must pass one that needs no escaping.
std::string StarterProjectText(const std::string& name) {
    return R"(# The installer of )" + name + R"(, built with:  veldrane build project.toml
# Paths are relative to this file's folder. docs/project-file.md lists every key
# with its default; the commented lines below show the ones most products set.

[product]
name = ")" +
           name + R"("
version = "1.0"
publisher = "Example Publisher"
# description = "What )" +
           name + R"( does, in a few words"
# icon = "product.ico"        # setup.exe's icon, also in Windows' list of installed programs
# copyright = "(c) Example Publisher"   # in setup.exe's version resource
# bitness = "64-bit"          # for a product that needs 64-bit Windows

[install]
# folder = '%ProgramsDir%\)" +
           name + R"('   # the default: the product name under Program Files
# password_env = "SETUP_PASSWORD"          # ask for a password kept out of this file

[languages]
use = ["en"]                  # also "de" and "fr"; the installer asks when there are several

[wizard]
# layout = "header"           # "plain", "picture" or "header", for every page
# greeting = true             # the welcome page

[start_menu]
# folder = ")" +
           name + R"("          # the default: the product name
# ask = true                  # let the user choose the Start menu folder

[uninstall]
# enabled = true              # uninstaller, entry in the list of installed programs

# Everything under files/ goes into the installation folder, subfolders included.
[[files]]
source = "files"

# A Start menu shortcut to a program of the product:
# [[shortcuts]]
# target = '%InstallDir%\app.exe'
# name = ")" +
           name + R"("

# A licence page before the installation:
# [[licenses]]
# file = "license.txt"

[package]
output = "setup.exe"
)";
}

void WriteStarterProject(const fs::path& dir) {
    std::error_code ec;
    auto project = dir / "project.toml";
    // Comes before anything is created, so a refusal leaves the folder untouched.
    if (fs::exists(project, ec))
        throw NewProjectError(project.generic_string() + " already exists; it was left as it is");
    // Also creates dir and any missing parents. Folders that already exist are not an error.
    fs::create_directories(dir / "files", ec);
    if (ec)
        throw NewProjectError("cannot create " + (dir / "files").generic_string() + ": " +
                              ec.message());
    auto name = ProductNameFor(dir);
    WriteText(project, StarterProjectText(name));
    auto sample = dir / "files" / "readme.txt";
    // A readme.txt already in the folder is kept, unlike project.toml, whose presence stops the
    // command.
    if (!fs::exists(sample, ec))
        WriteText(sample, "This file was installed by the " + name +
                              " installer.\r\nPut the product's files in the files folder.\r\n");
}

} // namespace vd::builder
