/*
 * Decodes little-endian numbers and length-prefixed or zero-terminated strings from a buffer the
 * stream owns. The number readers build on Read(), and the length-prefixed string readers decode
 * their prefix, then leave the bounds check and the copy to ReadCounted(). They share the position
 * pos_, so calls must follow the order of the data.
 */
#include "package/package_stream.h"

#include <string.h>

namespace vd {

void PackageStream::Adopt(String&& buffer) {
    // The move comes first because Reset() must see the bytes where the member holds them.
    buffer_ = static_cast<String&&>(buffer);
    Reset(buffer_.Bytes(), buffer_.Length());
}

uint8_t PackageStream::ReadU8() {
    uint8_t v = 0;
    Read(&v, 1);
    return v;
}

uint16_t PackageStream::ReadU16() {
    uint8_t b[2] = {};
    Read(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t PackageStream::ReadU32() {
    uint8_t b[4] = {};
    Read(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint64_t PackageStream::ReadU64() {
    // The low half needs its own statement: C++ leaves the order of two calls within one |
    // expression open.
    const uint64_t low = ReadU32();
    return low | uint64_t(ReadU32()) << 32;
}

double PackageStream::ReadDouble() {
    const uint64_t bits = ReadU64();
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// A claimed length beyond the data moves to the end and fails without
// allocating, as a short Read() would.
bool PackageStream::ReadCounted(int64_t n, String& out) {
    out.Clear();
    if (n < 0) return false;
    if (n == 0) return true;
    if (n > Remaining()) {
        SeekFromEnd(0);
        return false;
    }
    out.AssignBytes(data_ + pos_, int32_t(n));
    pos_ += int32_t(n);
    return true;
}

bool PackageStream::ReadVarString(String& out) {
    int64_t n = ReadU8();
    // Bytes FF 2C 01 give 0x2C | 0x01 << 8 = 300; a length of 255 is FF FF FF 00 00 00.
    if (n == 255) {
        const uint8_t second = ReadU8();
        if (second == 255) {
            n = ReadU32();
        } else {
            n = second | int64_t(ReadU8()) << 8;
        }
    }
    // Unlike a length beyond the data, this failure leaves the position just after the prefix.
    if (n > kMaxVarStringLength) {
        out.Clear();
        return false;
    }
    return ReadCounted(n, out);
}

bool PackageStream::ReadString8(String& out) {
    return ReadCounted(ReadU8(), out);
}

bool PackageStream::ReadString16(String& out) {
    return ReadCounted(ReadU16(), out);
}

bool PackageStream::ReadString32(String& out) {
    return ReadCounted(ReadI32(), out);
}

bool PackageStream::ReadBytes(int32_t n, String& out) {
    if (n < 0 || n > Remaining()) {
        if (n > 0) SeekFromEnd(0);
        return n == 0;
    }
    out.AppendBytes(data_ + pos_, n);
    pos_ += n;
    return true;
}

bool PackageStream::ReadCString(String& out) {
    out.Clear();
    const int32_t left = Remaining();
    if (left <= 0) return false;
    const uint8_t* start = data_ + pos_;
    const void* zero = memchr(start, 0, size_t(left));
    const int32_t n = zero ? int32_t(static_cast<const uint8_t*>(zero) - start) : left;
    out.AssignBytes(start, n);
    // The terminator is skipped but not copied: "ab" and a zero byte give n = 2 and move three
    // bytes.
    pos_ += zero ? n + 1 : n;
    return true;
}

bool PackageStream::ReadWString(String& out) {
    out.Clear();
    const int32_t left = Remaining();
    if (left <= 0) return false;
    const uint8_t* start = data_ + pos_;
    int32_t n = 0;
    // Steps by whole units, so a zero byte inside a unit, as in 41 00, does not end the string.
    while (n + 1 < left && (start[n] | start[n + 1]) != 0)
        n += 2;
    if (n + 1 < left) {
        out.AssignBytes(start, n);
        pos_ += n + 2;
    } else {
        // Without a terminator the rest is the string, less half a unit at the end.
        out.AssignBytes(start, left & ~1);
        pos_ += left;
    }
    return true;
}

} // namespace vd
