#include "package/inflate.h"

#include <string.h>
#include <zlib.h>

namespace vd {
namespace {

constexpr uInt kPiece = 16384;

// The output grows by doubling (String's own growth adds a fixed slack,
// which would copy a large output over and over); `used` counts what is real.
class Output {
  public:
    Output(int64_t reserve, int32_t limit) : reserve_(reserve), limit_(limit) {}

    bool Store(const uint8_t* bytes, uInt n) {
        if (n == 0) return true;
        const int64_t need = int64_t(used_) + n;
        if (need > limit_) return false;
        if (need > buffer_.Length()) {
            int64_t size = int64_t(buffer_.Length()) * 2;
            if (size < reserve_) size = reserve_;
            if (size < need) size = need;
            if (size > limit_) size = limit_;
            buffer_.SetLength(int32_t(size));
        }
        memcpy(buffer_.Data() + used_, bytes, n);
        used_ += int32_t(n);
        return true;
    }

    // A block waits in the record queue as it is; a buffer reserved at three
    // times the input for data that did not compress would hold twice its
    // size in memory the whole time, so the bytes move to one of their size.
    void Finish(String& target) {
        if (buffer_.Capacity() - used_ > kPiece) {
            target.SetLengthExact(used_);
            if (used_ > 0) memcpy(target.Data(), buffer_.Bytes(), size_t(used_));
            return;
        }
        buffer_.SetLength(used_);
        target.Swap(buffer_);
    }

  private:
    String buffer_;
    int32_t used_ = 0;
    int64_t reserve_;
    int32_t limit_;
};

} // namespace

bool Inflate(String& buffer, int32_t maxOutput) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit_(&z, "1.2.11", int(sizeof z)) != Z_OK) return false;

    Output out(int64_t(buffer.Length()) * 3 + 1024, maxOutput);
    uint8_t window[kPiece];

    const uint8_t* in = buffer.Bytes();
    int32_t left = buffer.Length();
    while (left > 0) {
        const uInt piece = left < int32_t(kPiece) ? uInt(left) : kPiece;
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = piece;
        int result;
        do {
            z.next_out = window;
            z.avail_out = kPiece;
            result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR || !out.Store(window, kPiece - z.avail_out)) {
                inflateEnd(&z);
                return false;
            }
        } while (result == Z_OK && z.avail_out == 0);
        in += piece;
        left -= int32_t(piece);
    }
    inflateEnd(&z);
    out.Finish(buffer);
    return true;
}

} // namespace vd
