#pragma once
// Byte sources and sinks. Positions and counts are signed 32-bit byte counts.
// Implementations: MemoryReader (a buffer), the file object, StringWriter.
#include <stdint.h>

#include "core/string.h"

namespace vd {

class Reader {
  public:
    virtual ~Reader() = default;

    // Exactly n bytes; n < 1 gives true for 0 and false otherwise; null dst fails.
    virtual bool Read(void* dst, int32_t n) = 0;
    // Up to max bytes; returns how many were read.
    virtual int32_t ReadSome(void* dst, int32_t max) = 0;
    // Reads up to a zero byte (unit) in chunks of 512 (1024) bytes; `out` gets
    // the text before it and the position stands right after it. Without a zero
    // everything read is kept. False only when nothing could be read.
    virtual bool ReadCString(String& out);
    virtual bool ReadWString(String& out);
    // The next byte / little-endian 16-bit unit without moving.
    virtual bool PeekByteInto(uint8_t* dst);
    virtual bool PeekU16Into(uint16_t* dst);
    virtual uint8_t PeekByte();
    virtual uint16_t PeekU16();
    // The byte / unit that ends at the position (0 when none); position unchanged.
    virtual uint8_t PrevByte();
    virtual uint16_t PrevU16();
    virtual bool Skip(int32_t delta);
    // -1 when there is no position (a closed file).
    virtual int32_t Tell() = 0;
    virtual bool SeekTo(int32_t pos) = 0;
    // To size + delta: 0 is the end, -1 the last byte.
    virtual bool SeekFromEnd(int32_t delta) = 0;
    // 0 <= Tell() < size.
    virtual bool InRange() = 0;
};

class Writer {
  public:
    virtual ~Writer() = default;
    // n of 0 succeeds, a negative n fails.
    virtual bool Write(const void* src, int32_t n) = 0;
};

// A Reader over a buffer it does not own.
class MemoryReader : public Reader {
  public:
    MemoryReader() = default;
    MemoryReader(const void* data, int32_t size);
    void Reset(const void* data, int32_t size);

    // Fewer bytes left than asked: copies the rest, zero-fills the remainder of
    // dst, moves to the end and returns false.
    bool Read(void* dst, int32_t n) override;
    int32_t ReadSome(void* dst, int32_t max) override;
    bool PeekByteInto(uint8_t* dst) override;
    bool PeekU16Into(uint16_t* dst) override;
    uint8_t PeekByte() override;
    uint16_t PeekU16() override;
    uint8_t PrevByte() override;
    uint16_t PrevU16() override;
    bool Skip(int32_t delta) override;
    int32_t Tell() override { return pos_; }
    // Succeeds only for 0 <= pos <= size.
    bool SeekTo(int32_t pos) override;
    bool SeekFromEnd(int32_t delta) override;
    bool InRange() override { return pos_ >= 0 && pos_ < size_; }

    const uint8_t* Data() const { return data_; }
    int32_t Size() const { return size_; }
    int32_t Remaining() const { return size_ - pos_; }

  protected:
    const uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    int32_t pos_ = 0;
};

// Appends what is written to a String.
class StringWriter : public Writer {
  public:
    explicit StringWriter(String& target) : target_(target) {}
    // A null source with n > 0 fails.
    bool Write(const void* src, int32_t n) override;
    String& Target() { return target_; }

  private:
    String& target_;
};

// Recognises FF FE, FE FF and EF BB BF; reads past a mark, and puts back what
// it read when there is none.
ByteOrderMark DetectByteOrderMark(Reader& in);

} // namespace vd
