// Reader defaults in terms of ReadSome/Tell/SeekTo, the memory reader and the String sink.
#include "core/stream.h"

#include <string.h>

namespace vd {
namespace {

constexpr int32_t kCStringChunk = 512;
constexpr int32_t kWStringChunk = 1024;

// Built from single bytes, so `p` needs no alignment and the host's byte order does not matter: 34
// 12 gives 0x1234.
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

bool SeekRelative(Reader& r, int32_t delta) {
    // Summed in 64 bits, because a position near the 32-bit limit plus a positive delta would
    // overflow before the range test.
    int64_t target = int64_t(r.Tell()) + delta;
    if (target < 0 || target > 0x7FFFFFFF) return false;
    return r.SeekTo(int32_t(target));
}

} // namespace

bool Reader::ReadCString(String& out) {
    out.Clear();
    char chunk[kCStringChunk];
    bool any = false;
    for (;;) {
        int32_t n = ReadSome(chunk, kCStringChunk);
        if (n <= 0) break;
        any = true;
        const void* zero = memchr(chunk, 0, size_t(n));
        if (zero) {
            int32_t at = int32_t(static_cast<const char*>(zero) - chunk);
            out.Append(chunk, at);
            // With 512 bytes read and the zero at 100, this goes back 411 bytes, to 101 bytes
            // after the chunk's start. The source must therefore be able to seek.
            Skip(-(n - at - 1)); // stand right after the zero byte
            return true;
        }
        out.Append(chunk, n);
    }
    return any;
}

bool Reader::ReadWString(String& out) {
    out.Clear();
    // The extra byte holds a carried half unit in front of a full chunk.
    uint8_t chunk[kWStringChunk + 1];
    int32_t carry = 0; // an odd byte left from the previous chunk
    bool any = false;
    for (;;) {
        int32_t n = ReadSome(chunk + carry, kWStringChunk);
        if (n <= 0) break;
        any = true;
        // A carried byte and 1024 new ones make 1025: 512 whole units, and one byte to carry
        // again.
        int32_t total = carry + n, units = total / 2;
        for (int32_t u = 0; u < units; u++) {
            if (Le16(chunk + 2 * u) != 0) continue;
            out.AppendBytes(chunk, 2 * u);
            // If the zero unit is the fourth of 1025 bytes, `u` is 3 and this goes back 1025 - 8 =
            // 1017 bytes.
            Skip(-(total - 2 * (u + 1)));
            return true;
        }
        out.AppendBytes(chunk, 2 * units);
        carry = total & 1;
        // The next read lands at chunk + 1, right behind this byte, so the two halves of the unit
        // meet.
        if (carry) chunk[0] = chunk[total - 1];
    }
    // A dangling half unit is not text: leave it unread.
    if (carry) Skip(-1);
    return any;
}

bool Reader::PeekByteInto(uint8_t* dst) {
    if (!dst) return false;
    int32_t pos = Tell();
    if (pos < 0) return false;
    bool ok = ReadSome(dst, 1) == 1;
    // Restored even after a short read, which may have moved the position.
    SeekTo(pos);
    return ok;
}

bool Reader::PeekU16Into(uint16_t* dst) {
    if (!dst) return false;
    int32_t pos = Tell();
    if (pos < 0) return false;
    uint8_t b[2];
    bool ok = ReadSome(b, 2) == 2;
    SeekTo(pos);
    if (ok) *dst = Le16(b);
    return ok;
}

uint8_t Reader::PeekByte() {
    // A 0 can be a real zero byte or the lack of one; PeekByteInto tells them apart.
    uint8_t b = 0;
    return PeekByteInto(&b) ? b : 0;
}

uint16_t Reader::PeekU16() {
    uint16_t u = 0;
    return PeekU16Into(&u) ? u : 0;
}

uint8_t Reader::PrevByte() {
    int32_t pos = Tell();
    if (pos < 1 || !SeekTo(pos - 1)) return 0;
    uint8_t b = 0;
    if (ReadSome(&b, 1) != 1) b = 0;
    SeekTo(pos);
    return b;
}

uint16_t Reader::PrevU16() {
    int32_t pos = Tell();
    if (pos < 2 || !SeekTo(pos - 2)) return 0;
    uint8_t b[2];
    uint16_t u = ReadSome(b, 2) == 2 ? Le16(b) : 0;
    SeekTo(pos);
    return u;
}

bool Reader::Skip(int32_t delta) {
    return SeekRelative(*this, delta);
}

MemoryReader::MemoryReader(const void* data, int32_t size) {
    Reset(data, size);
}

void MemoryReader::Reset(const void* data, int32_t size) {
    data_ = static_cast<const uint8_t*>(data);
    // Null data or a size below 1 makes an empty reader. The methods below keep 0 <= pos_ <=
    // size_, so the bytes left are not negative.
    size_ = data && size > 0 ? size : 0;
    pos_ = 0;
}

bool MemoryReader::Read(void* dst, int32_t n) {
    if (n < 1) return n == 0;
    if (!dst) return false;
    int32_t left = size_ - pos_;
    if (left >= n) {
        memcpy(dst, data_ + pos_, size_t(n));
        pos_ += n;
        return true;
    }
    if (left > 0) memcpy(dst, data_ + pos_, size_t(left));
    // With 3 bytes left and 8 asked for, 3 are copied and 5 zeroed, so `dst` holds no stale bytes
    // even on failure.
    memset(static_cast<uint8_t*>(dst) + left, 0, size_t(n - left));
    pos_ = size_;
    return false;
}

int32_t MemoryReader::ReadSome(void* dst, int32_t max) {
    if (!dst || max <= 0) return 0;
    int32_t n = size_ - pos_ < max ? size_ - pos_ : max;
    if (n > 0) memcpy(dst, data_ + pos_, size_t(n));
    pos_ += n;
    return n;
}

bool MemoryReader::PeekByteInto(uint8_t* dst) {
    if (!dst || pos_ >= size_) return false;
    *dst = data_[pos_];
    return true;
}

bool MemoryReader::PeekU16Into(uint16_t* dst) {
    // Tests the bytes left rather than pos_ + 2, which could overflow; a single last byte is not a
    // unit.
    if (!dst || size_ - pos_ < 2) return false;
    *dst = Le16(data_ + pos_);
    return true;
}

uint8_t MemoryReader::PeekByte() {
    return pos_ < size_ ? data_[pos_] : 0;
}
uint16_t MemoryReader::PeekU16() {
    return size_ - pos_ >= 2 ? Le16(data_ + pos_) : 0;
}
uint8_t MemoryReader::PrevByte() {
    return pos_ >= 1 ? data_[pos_ - 1] : 0;
}
uint16_t MemoryReader::PrevU16() {
    return pos_ >= 2 ? Le16(data_ + pos_ - 2) : 0;
}
bool MemoryReader::Skip(int32_t delta) {
    return SeekRelative(*this, delta);
}

bool MemoryReader::SeekTo(int32_t pos) {
    // The position equal to the size is allowed: it is the end, where reads give nothing.
    if (pos < 0 || pos > size_) return false;
    pos_ = pos;
    return true;
}

bool MemoryReader::SeekFromEnd(int32_t delta) {
    int64_t target = int64_t(size_) + delta;
    if (target < 0 || target > size_) return false;
    pos_ = int32_t(target);
    return true;
}

bool StringWriter::Write(const void* src, int32_t n) {
    if (n < 0) return false;
    // Tested before the null check, so an empty write succeeds even with a null source.
    if (n == 0) return true;
    if (!src) return false;
    target_.AppendBytes(src, n);
    return true;
}

ByteOrderMark DetectByteOrderMark(Reader& in) {
    uint8_t b[3];
    int32_t n = in.ReadSome(b, 3);
    if (n < 0) n = 0;
    ByteOrderMark mark = ByteOrderMark::Ansi;
    int32_t used = 0;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        mark = ByteOrderMark::Utf16LE, used = 2;
    else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        mark = ByteOrderMark::Utf16BE, used = 2;
    else if (n == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        mark = ByteOrderMark::Utf8, used = 3;
    // FF FE 41 uses 2 of 3 bytes and goes back 1; three bytes without a mark go back 3. A source
    // shorter than 3 bytes goes back only by what was read.
    if (n > used) in.Skip(-(n - used));
    return mark;
}

} // namespace vd
