#pragma once
// BlockBuffer: memory for a stored or decoded block. Unlike a String it is
// never cleared when it grows, so a buffer reserved for the largest case costs
// only the pages that are written (the rest stays untouched address space).

#include <stdint.h>
#include <string.h>

#include "core/alloc.h"

namespace vd {

class BlockBuffer {
  public:
    BlockBuffer() = default;
    ~BlockBuffer() { FreeMemory(data_); }
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    uint8_t* Data() { return data_; }
    const uint8_t* Bytes() const { return data_; }
    int32_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return data_ == nullptr; }

    void Swap(BlockBuffer& other) {
        uint8_t* d = data_;
        data_ = other.data_;
        other.data_ = d;
        const int32_t c = capacity_;
        capacity_ = other.capacity_;
        other.capacity_ = c;
    }
    void Free() {
        FreeMemory(data_);
        data_ = nullptr;
        capacity_ = 0;
    }
    // At least n bytes, the first `keep` of them kept. mustSucceed: exhausted
    // memory is the out-of-memory report; otherwise false.
    bool Reserve(int32_t n, int32_t keep, bool mustSucceed) {
        if (n <= capacity_) return true;
        uint8_t* fresh = static_cast<uint8_t*>(mustSucceed ? MustAlloc(nullptr, size_t(n))
                                                           : MayAlloc(nullptr, size_t(n)));
        if (!fresh) return false;
        if (keep > 0) memcpy(fresh, data_, size_t(keep));
        FreeMemory(data_);
        data_ = fresh;
        capacity_ = n;
        return true;
    }

  private:
    uint8_t* data_ = nullptr;
    int32_t capacity_ = 0;
};

} // namespace vd
