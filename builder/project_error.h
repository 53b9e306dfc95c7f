#pragma once
// The one kind of error the project loader reports: a message tied to a place in a file,
// printed the way compilers do, so editors can jump to it. Warnings take the same form.
#include <cstdint>
#include <stdexcept>
#include <string>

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

// "file:line:col: error: text" (or "file: error: text" without a line).
std::string FormatError(const SourcePlace& place, const std::string& text);
// The same with "warning:", for what the build reports and goes on.
std::string FormatWarning(const SourcePlace& place, const std::string& text);

} // namespace vd::builder
