// Fuzzes our inflate against zlib's: for any input, the same output (or the
// same refusal of an output beyond the limit) as zlib fed the way the engine
// once fed it, in 16 KB input pieces through 16 KB output windows.
//   byte 0   the output limit: 2^(byte & 31) bytes, at most 2^22
//   rest     the zlib stream
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <zlib.h>

#include "package/inflate.h"

namespace {

bool ZlibInflate(const uint8_t* in, size_t length, size_t limit, std::vector<uint8_t>& out) {
    constexpr size_t kPiece = 16384;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) abort();
    bool ok = true;
    for (size_t at = 0; at < length && ok; at += kPiece) {
        z.next_in = const_cast<Bytef*>(in + at);
        z.avail_in = uInt(std::min(kPiece, length - at));
        int result;
        do {
            const size_t room = std::min(kPiece, limit - out.size());
            uint8_t probe;
            const size_t had = out.size();
            out.resize(had + room);
            z.next_out = room ? out.data() + had : &probe;
            z.avail_out = room ? uInt(room) : 1;
            result = inflate(&z, Z_NO_FLUSH);
            if (!room) {
                ok = z.avail_out == 1;
                break;
            }
            out.resize(had + room - z.avail_out);
            if (z.avail_out != 0) break;
        } while (result == Z_OK);
    }
    inflateEnd(&z);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t limit = int32_t(1) << std::min(data[0] & 31, 22);
    std::vector<uint8_t> want;
    const bool wantOk = ZlibInflate(data + 1, size - 1, size_t(limit), want);
    vd::String s = vd::String::FromBytes(data + 1, int32_t(size - 1));
    const bool ok = vd::Inflate(s, limit);
    if (ok != wantOk) abort();
    if (ok && (size_t(s.Length()) != want.size() ||
               (!want.empty() && memcmp(s.Bytes(), want.data(), want.size()) != 0)))
        abort();
    return 0;
}
