#pragma once
// An installer read from its file for the engine's package reader (inspect, sign).
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/executable_image.h"

namespace vd::builder {

// An installer read from its file; the section is read into memory once.
class FileImage : public vd::ExecutableImage {
  public:
    explicit FileImage(const std::filesystem::path& path) {
        errno = 0;
        file_.open(path, std::ios::binary);
        openError_ = errno;
        if (file_) {
            file_.seekg(0, std::ios::end);
            size_ = file_.tellg();
        }
    }
    bool IsOpen() const { return static_cast<bool>(file_) && size_ >= 0; }
    // Why it is not open, as the system said.
    std::string OpenError() const {
        return openError_ ? std::strerror(openError_) : "it cannot be read as a file";
    }

    std::int64_t FileSize() override { return size_; }
    bool ReadAt(std::int64_t offset, void* dst, std::size_t length) override {
        if (offset < 0 || offset > size_ || static_cast<std::int64_t>(length) > size_ - offset)
            return false;
        file_.clear();
        file_.seekg(offset);
        file_.read(static_cast<char*>(dst), static_cast<std::streamsize>(length));
        return static_cast<std::size_t>(file_.gcount()) == length;
    }
    const std::uint8_t* MapSection(std::uint32_t, std::int64_t fileOffset,
                                   std::uint32_t size) override {
        section_.resize(size);
        return ReadAt(fileOffset, section_.data(), size) ? section_.data() : nullptr;
    }

  private:
    std::ifstream file_;
    int openError_ = 0;
    std::int64_t size_ = -1;
    std::vector<std::uint8_t> section_;
};

} // namespace vd::builder
