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
    Output(String& buffer, int64_t reserve, int32_t limit)
        : buffer_(buffer), reserve_(reserve), limit_(limit) {}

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

    int32_t Used() const { return used_; }

  private:
    String& buffer_;
    int32_t used_ = 0;
    int64_t reserve_;
    int32_t limit_;
};

bool Run(const uint8_t* in, int32_t left, Output& out) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit_(&z, "1.2.11", int(sizeof z)) != Z_OK) return false;
    uint8_t window[kPiece];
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
    return true;
}

// Kept from block to block: a fresh output buffer each time would have the
// system supply and clear new pages for every megabyte installed.
String& BlockScratch() {
    static String scratch;
    return scratch;
}

} // namespace

bool Inflate(String& buffer, int32_t maxOutput) {
    String result;
    Output out(result, int64_t(buffer.Length()) * 3 + 1024, maxOutput);
    if (!Run(buffer.Bytes(), buffer.Length(), out)) return false;
    result.SetLength(out.Used());
    buffer.Swap(result);
    return true;
}

bool InflateBlock(const uint8_t* in, int32_t length, String& out, int32_t maxOutput) {
    String& scratch = BlockScratch();
    Output o(scratch, int64_t(length) * 3 + 1024, maxOutput);
    if (!Run(in, length, o)) return false;
    out = String::FromBytes(scratch.Bytes(), o.Used());
    return true;
}

} // namespace vd
