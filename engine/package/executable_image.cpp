/*
 * Serves reads and section requests from one buffer in memory, which it neither copies nor frees.
 */
#include "package/executable_image.h"

#include <string.h>

namespace vd {

bool MemoryImage::ReadAt(int64_t offset, void* dst, size_t length) {
    // The offset is checked first, so the subtraction cannot wrap below zero.
    if (offset < 0 || uint64_t(offset) > size_ || length > size_ - size_t(offset)) return false;
    if (length > 0) memcpy(dst, data_ + offset, length);
    return true;
}

const uint8_t* MemoryImage::MapSection(uint32_t, int64_t fileOffset, uint32_t size) {
    if (fileOffset < 0 || uint64_t(fileOffset) > size_ || size > size_ - size_t(fileOffset))
        return nullptr;
    return data_ + fileOffset;
}

} // namespace vd
