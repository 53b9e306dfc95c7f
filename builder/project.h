#pragma once
// The project file: a TOML description of one product's installer. Loading it
// checks every key (unknown keys, types, ranges the installer enforces), expands
// the file sources and fills the package model the writer turns into setup.exe.
// Every problem is a ProjectError with the file position. docs/project-file.md
// describes each key.
#include "crash_report.h"
#include "package_writer.h"
#include "project_error.h"
#include "signing.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vd::builder {

struct LoadOptions {
    // Looks up environment variables (password_env, SOURCE_DATE_EPOCH); null: the
    // process environment.
    std::function<std::optional<std::string>(const std::string&)> environment;
    // Sources and other named files must lie inside the project folder; for the
    // fuzzer, which must not wander the file system.
    bool stayInside = false;
    // What "${NAME}" in the project's values stands for (--define NAME=VALUE).
    std::map<std::string, std::string> defines;
    // PBKDF2 rounds for a password; the fuzzer lowers it to keep its pace.
    std::uint32_t passwordIterations = 200000;
};

struct Project {
    std::filesystem::path file;                  // the project file
    std::filesystem::path folder;                // sources and other files are relative to it
    std::filesystem::path output;                // where setup.exe goes
    std::optional<std::filesystem::path> engine; // an engine other than the built-in one
    std::vector<std::string> languages;          // language codes, in package order
    BuildInput input;
    // Files the project names besides its sources (icons, texts, language files, ...),
    // so a build can refuse to overwrite one of them.
    std::vector<std::filesystem::path> namedFiles;
    // What the build reports and goes on with, in the order found (FormatWarning).
    std::vector<Diagnostic> warnings;
    CrashReportSettings crashReport;
    // [signing]: sign the installer once it is written.
    std::optional<SigningOptions> signing;
};

// `shown` is the name errors carry (as the user typed it).
Project LoadProject(const std::filesystem::path& file, const std::string& shown,
                    const LoadOptions& options = {});
// The same for text held in memory; `folder` stands in for the file's folder.
Project LoadProjectText(std::string_view text, const std::string& shown,
                        const std::filesystem::path& folder, const LoadOptions& options = {});

} // namespace vd::builder
