#pragma once
// The few whole-buffer calls the builder makes of libdeflate, made with zlib instead,
// for hosts where libdeflate is not at hand (the Windows builder: Debian has no
// libdeflate for mingw). The streams are valid zlib streams, a little larger.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

struct libdeflate_compressor {
    int level;
};

inline libdeflate_compressor* libdeflate_alloc_compressor(int level) {
    // zlib stops at 9; libdeflate's 10-12 search harder still.
    return new (std::nothrow) libdeflate_compressor{level > 9 ? 9 : level};
}

inline void libdeflate_free_compressor(libdeflate_compressor* c) {
    delete c;
}

inline std::size_t libdeflate_zlib_compress_bound(libdeflate_compressor*, std::size_t n) {
    return compressBound(static_cast<uLong>(n));
}

// 0 when `out` is too small, as libdeflate answers.
inline std::size_t libdeflate_zlib_compress(libdeflate_compressor* c, const void* in,
                                            std::size_t n, void* out, std::size_t room) {
    uLongf size = static_cast<uLongf>(room);
    if (compress2(static_cast<Bytef*>(out), &size, static_cast<const Bytef*>(in),
                  static_cast<uLong>(n), c->level) != Z_OK)
        return 0;
    return size;
}

inline std::uint32_t libdeflate_adler32(std::uint32_t adler, const void* in, std::size_t n) {
    return static_cast<std::uint32_t>(
        adler32(adler, static_cast<const Bytef*>(in), static_cast<uInt>(n)));
}
