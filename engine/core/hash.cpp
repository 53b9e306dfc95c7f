#include "core/hash.h"

#include <string.h>

#include "core/bytes.h"

namespace vd {
namespace {

// One plain load where the machine is little-endian (the size-optimised
// build would otherwise call a function per word).
inline __attribute__((always_inline)) uint32_t Word(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
#else
    return LoadLe32(p);
#endif
}

uint32_t SignedByte(uint8_t b) {
    return uint32_t(int32_t(int8_t(b)));
}

} // namespace

// Every installed byte passes here up to three times: worth the speed of the
// loop, which the size-optimised build keeps in memory rather than registers.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("O2")))
#endif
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
    // Two sums in registers: the member would be written back for every word.
    uint32_t a = sum_, b = 0;
    for (; length >= 8; p += 8, length -= 8) {
        a += Word(p);
        b += Word(p + 4);
    }
    for (; length >= 4; p += 4, length -= 4)
        a += Word(p);
    sum_ = a + b;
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
