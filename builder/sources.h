#pragma once
// File sources of a project: a file, a folder (taken recursively) or a glob with
// "*" and "?" inside one path segment and "**" for any number of segments.
// Results come sorted by their relative path, so a build never depends on the
// order the file system lists things in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "package_writer.h"

namespace vd::builder {

struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The most one file of a package can hold.
inline constexpr std::uint64_t kMaxSourceFileBytes = 0x40000000;

enum class SourceShape { File, Folder, Glob };

struct SourceFile {
    std::filesystem::path path; // on disk
    std::string relative;       // below the folder or the glob's fixed part, "/" between parts
    RecordStamp stamp;          // the modification time, UTC
    std::uint64_t size = 0;
};

struct SourceMatch {
    SourceShape shape = SourceShape::File;
    std::vector<SourceFile> files;
    // What a folder or glob met and left out since it is no file to install: FIFOs,
    // sockets, devices and links to nothing, as "\"path\" is a FIFO".
    std::vector<std::string> skipped;
};

struct SourceOptions {
    // Stamps later than this (seconds since 1970, UTC) are set back to it, the way
    // SOURCE_DATE_EPOCH asks of reproducible builds.
    std::optional<std::int64_t> latestStamp;
    // Refuse absolute paths and "..": the fuzzer must stay inside its folder.
    bool stayInside = false;
};

// `pattern` is relative to `base` unless absolute; "\" separates like "/". A link loop
// or a folder that cannot be read is an error with the system's reason.
// `exclude` holds globs matched against the relative path; one without "/"
// matches any single part of it (so "*.pdb" and ".git" both do what they say).
SourceMatch ExpandSource(const std::filesystem::path& base, std::string_view pattern,
                         const std::vector<std::string>& exclude, const SourceOptions& options);

// The same resolution for one named file (icons, licence texts, bitmaps).
std::filesystem::path ResolveSourceFile(const std::filesystem::path& base, std::string_view name,
                                        const SourceOptions& options);
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// Glob matching of one "/"-separated path; exposed for tests.
bool GlobMatch(std::string_view pattern, std::string_view path);

// Why a relative path cannot be a Windows file name, or empty when it can.
std::string WindowsNameProblem(std::string_view relative);

RecordStamp StampFromUnixSeconds(std::int64_t seconds);

// The FileVersion text of a Windows executable's version resource, as the
// installer reads it from an installed file (commas as dots, no blanks); nullopt
// when the file has none.
std::optional<std::string> ReadPeFileVersion(const std::filesystem::path& path);

// The name Windows lists a TrueType or OpenType font under, such as
// "Example Sans Bold (TrueType)"; nullopt when the file is no such font.
std::optional<std::string> ReadFontDisplayName(const std::filesystem::path& path);

} // namespace vd::builder
