#pragma once
// The one kind of error the project loader reports: a message tied to a place in a file,
// printed the way compilers do, so editors can jump to it. Warnings take the same form.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vd::builder {

struct SourcePlace {
    std::string file;       // as the user named it
    std::uint32_t line = 0; // 1-based; 0 when the error concerns the whole file
    std::uint32_t column = 0;
};

class ProjectError : public std::runtime_error {
  public:
    ProjectError(SourcePlace place, std::string text);
    const SourcePlace& place() const { return place_; }
    const std::string& text() const { return text_; }

  private:
    SourcePlace place_;
    std::string text_;
};

// One error or warning: where, and what.
struct Diagnostic {
    SourcePlace place;
    std::string text;
};

// Every independent error of one project, the first of them as the ProjectError itself
// (so code that wants one error sees the first).
class ProjectErrors : public ProjectError {
  public:
    // `all` holds at least one error; `omitted` counts those left out beyond a limit.
    ProjectErrors(std::vector<Diagnostic> all, std::size_t omitted);
    const std::vector<Diagnostic>& all() const { return all_; }
    std::size_t omitted() const { return omitted_; }

  private:
    std::vector<Diagnostic> all_;
    std::size_t omitted_;
};

// Where the loader collects what it reports while it goes on reading. A reader that
// meets an error throws; whoever can go on with the next independent part (a table, an
// entry of a list) catches it and adds it here.
class Diagnostics {
  public:
    static constexpr std::size_t kMaxErrors = 100;

    void Error(const ProjectError& e);
    void Warn(SourcePlace place, std::string text);
    bool HasErrors() const { return !errors_.empty(); }
    // Throws ProjectErrors when there are errors.
    void ThrowIfErrors() const;
    const std::vector<Diagnostic>& warnings() const { return warnings_; }

  private:
    std::vector<Diagnostic> errors_, warnings_;
    std::size_t omitted_ = 0;
};

// "file:line:col: error: text" (or "file: error: text" without a line).
std::string FormatError(const SourcePlace& place, const std::string& text);
// The same with "warning:", for what the build reports and goes on.
std::string FormatWarning(const SourcePlace& place, const std::string& text);

} // namespace vd::builder
