#include "core/hash.h"

namespace vd {
namespace {

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t SignedByte(uint8_t b) {
    return uint32_t(int32_t(int8_t(b)));
}

} // namespace

void HashStream::Add(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p) return;
    length_ += uint32_t(length);
    // Complete a word begun by the previous piece first.
    while (pendingCount_ > 0 && length > 0) {
        pending_[pendingCount_++] = *p++;
        --length;
        if (pendingCount_ == 4) {
            sum_ += LoadLe32(pending_);
            pendingCount_ = 0;
        }
    }
    for (; length >= 4; p += 4, length -= 4)
        sum_ += LoadLe32(p);
    while (length-- > 0)
        pending_[pendingCount_++] = *p++;
}

uint32_t HashStream::Finish() const {
    uint32_t sum = sum_;
    for (size_t i = 0; i < pendingCount_; ++i)
        sum += SignedByte(pending_[i]);
    return sum + length_;
}

uint32_t HashBytes(const void* data, int32_t len) {
    HashStream sum;
    if (len > 0) sum.Add(data, size_t(len));
    return sum.Finish();
}

} // namespace vd
