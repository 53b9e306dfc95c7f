#pragma once
// Helpers for the project-file tests: a scratch folder, loading a project text,
// and reading the package model's strings back as UTF-8.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "project.h"
#include "utf8.h"
#include "test_strings.h"

namespace vd::builder::testing {

namespace fs = std::filesystem;

class ScratchFolder {
  public:
    ScratchFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("vd-project-test-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

    fs::path Write(const std::string& relative, const std::string& content) const {
        auto file = path_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    // Sets a file's modification time, seconds since 1970 (UTC).
    void SetTime(const std::string& relative, std::int64_t seconds) const {
        auto sys = std::chrono::sys_seconds(std::chrono::seconds(seconds));
        fs::last_write_time(path_ / relative, std::chrono::file_clock::from_sys(sys));
    }

  private:
    fs::path path_;
};

inline const std::string kMinimal = "[product]\nname = \"App\"\n";

// PBKDF2 rounds of the tests' passwords: enough to show the count is used, few enough
// that the sanitized tests do not spend seconds hashing (the shipped default is far higher).
constexpr std::uint32_t kTestPasswordIterations = 1000;

// No environment at all unless a test gives one, so the host's cannot leak in.
inline LoadOptions Quiet() {
    LoadOptions options;
    options.environment = [](const std::string&) { return std::optional<std::string>(); };
    options.passwordIterations = kTestPasswordIterations;
    return options;
}

inline Project Load(const ScratchFolder& folder, const std::string& text,
                    LoadOptions options = Quiet()) {
    return LoadProjectText(text, "project.toml", folder.path(), options);
}

// "line:col: text" of the error loading `text` gives, or "loaded" when it loads.
inline std::string ErrorOf(const ScratchFolder& folder, const std::string& text,
                           LoadOptions options = Quiet()) {
    try {
        Load(folder, text, options);
        return "loaded";
    } catch (const ProjectError& e) {
        return std::to_string(e.place().line) + ":" + std::to_string(e.place().column) + ": " +
               e.text();
    }
}

// The project's warnings as the builder prints them.
inline std::vector<std::string> Warnings(const Project& p) {
    std::vector<std::string> out;
    for (auto& w : p.warnings)
        out.push_back(FormatWarning(w.place, w.text));
    return out;
}

// Every error loading `text` gives, as "line:col: text"; empty when it loads.
inline std::vector<std::string> ErrorsOf(const ScratchFolder& folder, const std::string& text,
                                         LoadOptions options = Quiet()) {
    auto shown = [](const SourcePlace& at, const std::string& text) {
        return std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + text;
    };
    try {
        Load(folder, text, options);
        return {};
    } catch (const ProjectErrors& e) {
        std::vector<std::string> out;
        for (auto& d : e.all())
            out.push_back(shown(d.place, d.text));
        return out;
    } catch (const ProjectError& e) {
        return {shown(e.place(), e.text())};
    }
}

// The builder tests' names for the shared conversions (test_strings.h).
inline std::string Bytes(const String& s) {
    return BytesOf(s);
}
// UTF-16 strings of the model back to UTF-8, for comparisons.
inline std::string Wide(const String& s) {
    return Utf8(s);
}

} // namespace vd::builder::testing
