#include "package/inflate.h"

#include <string.h>
#include <zlib.h>

namespace vd {
namespace {

constexpr uInt kPiece = 16384;

// Where inflated bytes go: zlib writes each window straight into it, so the
// bytes are not copied a second time. Growth doubles (String's own growth adds
// a fixed slack, which would copy a large output over and over); `used`
// counts what is real.
class Output {
  public:
    Output(int64_t reserve, int32_t limit) : reserve_(reserve), limit_(limit) {}
    virtual ~Output() = default;

    // Room for the next window (at most 16,384 bytes) after what is used;
    // false at the limit or when memory cannot be had.
    bool Window(uint8_t** at, uInt* size) {
        if (used_ >= limit_) return false;
        if (used_ >= Capacity()) {
            int64_t grown = int64_t(Capacity()) * 2;
            if (grown < reserve_) grown = reserve_;
            if (grown < int64_t(used_) + kPiece) grown = int64_t(used_) + kPiece;
            if (grown > limit_) grown = limit_;
            if (!Grow(int32_t(grown))) return false;
        }
        const int32_t room = Capacity() - used_;
        *at = Data() + used_;
        *size = room < int32_t(kPiece) ? uInt(room) : kPiece;
        return true;
    }
    void Produced(uInt n) { used_ += int32_t(n); }
    int32_t Used() const { return used_; }

  protected:
    virtual int32_t Capacity() const = 0;
    virtual uint8_t* Data() = 0;
    virtual bool Grow(int32_t size) = 0;
    int32_t used_ = 0;

  private:
    int64_t reserve_;
    int32_t limit_;
};

class StringOutput : public Output {
  public:
    StringOutput(String& s, int64_t reserve, int32_t limit) : Output(reserve, limit), s_(s) {}

  protected:
    int32_t Capacity() const override { return s_.Length(); }
    uint8_t* Data() override { return reinterpret_cast<uint8_t*>(s_.Data()); }
    bool Grow(int32_t size) override {
        s_.SetLength(size);
        return true;
    }

  private:
    String& s_;
};

class BufferOutput : public Output {
  public:
    BufferOutput(BlockBuffer& b, int64_t reserve, int32_t limit) : Output(reserve, limit), b_(b) {}

  protected:
    int32_t Capacity() const override { return b_.Capacity(); }
    uint8_t* Data() override { return b_.Data(); }
    bool Grow(int32_t size) override { return b_.Reserve(size, used_, false); }

  private:
    BlockBuffer& b_;
};

bool Run(const uint8_t* in, int32_t left, Output& out) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit_(&z, "1.2.11", int(sizeof z)) != Z_OK) return false;
    while (left > 0) {
        const uInt piece = left < int32_t(kPiece) ? uInt(left) : kPiece;
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = piece;
        int result;
        bool windowFull;
        do {
            uint8_t* at = nullptr;
            uInt room = 0;
            if (!out.Window(&at, &room)) {
                // At the limit (or out of memory): the output fails only when
                // zlib has more to give, which no longer fits.
                uint8_t probe;
                z.next_out = &probe;
                z.avail_out = 1;
                result = inflate(&z, Z_NO_FLUSH);
                if (result == Z_STREAM_ERROR || z.avail_out == 0) {
                    inflateEnd(&z);
                    return false;
                }
                break;
            }
            z.next_out = at;
            z.avail_out = room;
            result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                inflateEnd(&z);
                return false;
            }
            out.Produced(room - z.avail_out);
            windowFull = z.avail_out == 0;
        } while (result == Z_OK && windowFull);
        in += piece;
        left -= int32_t(piece);
    }
    inflateEnd(&z);
    return true;
}

} // namespace

bool Inflate(String& buffer, int32_t maxOutput) {
    String result;
    StringOutput out(result, int64_t(buffer.Length()) * 3 + 1024, maxOutput);
    if (!Run(buffer.Bytes(), buffer.Length(), out)) return false;
    result.SetLength(out.Used());
    buffer.Swap(result);
    return true;
}

bool InflateInto(const uint8_t* in, int32_t length, BlockBuffer& buffer, int32_t* used,
                 int32_t maxOutput) {
    // Reserved, not written: only the pages the output fills are touched.
    BufferOutput o(buffer, int64_t(length) * 3 + 1024, maxOutput);
    if (!Run(in, length, o)) return false;
    *used = o.Used();
    return true;
}

} // namespace vd
