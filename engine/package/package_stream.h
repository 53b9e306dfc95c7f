#pragma once
// PackageStream: the decoded settings block as a byte stream, and the string
// encodings read from it.
//
// Reads past the end never fail loudly: Read() zero-fills and moves to the end,
// the string readers give an empty string. The checks of the settings decoder
// (the end marker above all) turn that into a corrupt-package error. No read
// allocates more than the bytes that remain, whatever a length prefix claims.
//
// Encodings (all lengths count bytes):
//   VarString  one byte L (0-254); or 255, then a byte: 255 and a 4-byte
//              length, or the low byte of a 16-bit length and its high byte.
//              Above 0x40000000 fails. A writer never starts a 16-bit length
//              with a low byte of 255: such lengths take the 4-byte form.
//   String8    1-byte length, bytes        String16  2-byte length, bytes
//   String32   4-byte signed length (negative fails), bytes
//   CString    bytes up to a zero byte     WString   UTF-16 up to a zero unit
//              (at even offsets); without a terminator the rest of the data is
//              the string (a WString drops a final odd byte); fails only when
//              nothing is left

#include <stdint.h>

#include "core/stream.h"
#include "core/string.h"

namespace vd {

constexpr int32_t kMaxVarStringLength = 0x40000000;

class PackageStream : public MemoryReader {
  public:
    PackageStream() = default;
    explicit PackageStream(String&& buffer) { Adopt(static_cast<String&&>(buffer)); }
    PackageStream(const PackageStream&) = delete;
    PackageStream& operator=(const PackageStream&) = delete;

    // Takes the buffer over and reads it from its start.
    void Adopt(String&& buffer);
    const String& Buffer() const { return buffer_; }

    bool ReadCString(String& out) override;
    bool ReadWString(String& out) override;

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    uint64_t ReadU64();
    int32_t ReadI32() { return int32_t(ReadU32()); }
    double ReadDouble();

    bool ReadVarString(String& out);
    bool ReadString8(String& out);
    bool ReadString16(String& out);
    bool ReadString32(String& out);
    // Appends n bytes (fails, appending nothing, when fewer remain).
    bool ReadBytes(int32_t n, String& out);

  private:
    bool ReadCounted(int64_t n, String& out);

    String buffer_;
};

} // namespace vd
