#pragma once
// Where the installer is written. A build writes OUTPUT.partial and renames it over
// OUTPUT at the end, so these guard what the rename would destroy: an output that is
// no regular file (a device, a FIFO, a folder) and an output that is one of the build's
// own inputs. The partial file is removed on failure and on SIGINT, SIGTERM and SIGHUP.
//
// Errors are WriteError (package_writer.h), with the system's reason where there is one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vd::builder {

// A file the build reads, and how the error names it ("the project file").
struct InputFile {
    std::filesystem::path path;
    std::string role;
};

// Throws unless `output` (and its partial file) may be replaced: each either does not
// exist or is a regular file that is none of `inputs` (compared by device and inode, so
// links and other spellings of a name are caught).
void CheckOutputTarget(const std::filesystem::path& output, const std::vector<InputFile>& inputs);

// The system's text for an errno value.
std::string SystemReason(int error);

// The partial file of one build: while it lives, a terminating signal removes the file
// before the process dies; its destructor removes the file unless Keep() was called.
// One at a time per process.
class PartialFileGuard {
  public:
    explicit PartialFileGuard(const std::filesystem::path& path);
    ~PartialFileGuard();
    PartialFileGuard(const PartialFileGuard&) = delete;
    PartialFileGuard& operator=(const PartialFileGuard&) = delete;
    // The file was renamed into place; nothing is left to remove.
    void Keep();

  private:
    std::filesystem::path path_;
    bool keep_ = false;
};

// An output file written through its descriptor, so every failure has errno's reason.
class OutputFile {
  public:
    // Creates or truncates `path`; refuses to follow a link there.
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    void Append(const std::uint8_t* data, std::size_t n);
    void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n);
    void Close();

  private:
    [[noreturn]] void Fail(int error) const;
    std::filesystem::path path_;
    int fd_ = -1;
};

} // namespace vd::builder
