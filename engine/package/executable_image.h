#pragma once
// The executable that carries a package, as the package reader sees it:
// reads at file offsets, and the package section's bytes in memory. The engine
// reads its own file and takes the section from its loaded image; the builder's
// inspect and the tests read a file or a buffer.

#include <stddef.h>
#include <stdint.h>

namespace vd {

class ExecutableImage {
  public:
    virtual ~ExecutableImage() = default;
    virtual int64_t FileSize() = 0;
    // Exactly `length` bytes at `offset`, or false.
    virtual bool ReadAt(int64_t offset, void* dst, size_t length) = 0;
    // The section's first `size` bytes, which stay valid while the image lives;
    // null when they cannot be had. The engine answers with its mapped image
    // (module base + virtualAddress), a file reader with the file's bytes.
    virtual const uint8_t* MapSection(uint32_t virtualAddress, int64_t fileOffset,
                                      uint32_t size) = 0;
};

// An executable held in memory (tests, small files).
class MemoryImage : public ExecutableImage {
  public:
    MemoryImage(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int64_t FileSize() override { return int64_t(size_); }
    bool ReadAt(int64_t offset, void* dst, size_t length) override;
    const uint8_t* MapSection(uint32_t virtualAddress, int64_t fileOffset, uint32_t size) override;

  private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace vd
