/*
 * Turns a BMP or PNG file into the compressed bitmap kept for the wizard, and reads the size and
 * depth back from such data. StoredWizardPicture has DecodePicture choose a decoder by the file's
 * first bytes; both decoders give 8-bit RGBA with the top row first. The result must match the
 * kind's size exactly and is then written as a bottom-up BMP and compressed with zlib.
 * ReadStoredPicture inflates only the BMP's headers. Nothing is shared between calls but constant
 * tables, and unusable input raises PictureError, except in ReadStoredPicture, which returns
 * nullopt.
 */
#include "wizard_pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vd::builder {

namespace {

// Little-endian, as BMP fields are. No bounds check here: callers must have made sure that at + 4
// lies within the data. Each byte is widened before its shift because a plain byte promotes to
// signed int, where a shift by 24 could reach the sign bit.
std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
           std::uint32_t(d[at + 3]) << 24;
}
std::uint16_t Le16(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint16_t(d[at] | d[at + 1] << 8);
}

// Appends the low `bytes` bytes of v, lowest first, so Put(out, 40, 4) adds 40, 0, 0, 0.
void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// The value of a masked channel scaled to 0..255 (0 mask: none).
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // Without this return the shift loop below would never find a set bit.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    // Dividing by the field's own maximum makes a full field 255 whatever its width: with mask
    // 0xF800 the shift is 11 and max 31, so a field of 16 gives 16 * 255 / 31 = 131. 64 bits keep
    // the product from overflowing under a wide mask.
    const std::uint64_t max = mask >> shift;
    return std::uint8_t(std::uint64_t((pixel & mask) >> shift) * 255 / max);
}

// Relies on DecodePicture having seen the "BM" mark. The size check comes first since the fixed
// fields, up to the palette count at offset 46, are read without further checks.
Rgba DecodeBmp(std::span<const std::uint8_t> d) {
    if (d.size() < 54) throw PictureError("the bitmap is cut short");
    const std::uint32_t header = Le32(d, 14), compression = Le32(d, 30);
    const std::int32_t width = std::int32_t(Le32(d, 18)), height = std::int32_t(Le32(d, 22));
    const int bits = Le16(d, 28);
    // Height is signed: a negative one means the rows are stored from the top down. Limiting both
    // sides to 8192 also bounds the pixel buffer allocated later.
    if (header < 40 || width <= 0 || width > 8192 || height == 0 || height > 8192 ||
        height < -8192)
        throw PictureError("the bitmap's header is damaged");
    if (!(compression == 0 || (compression == 3 && bits == 32)) ||
        !(bits == 8 || bits == 24 || bits == 32))
        throw PictureError("only uncompressed bitmaps of 8, 24 or 32 bits can be used");
    // These defaults serve 32-bit pixels without masks of their own, whose bytes lie in the order
    // B, G, R, A.
    std::uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; // R, G, B, A
    std::size_t palette = 14 + header;
    if (compression == 3) {
        // The masks start at offset 54 in either case for a 40-byte header, where they follow it,
        // and for one of 52 bytes or more, which contains them. Sizes between those put them right
        // after the header.
        const std::size_t at = header >= 52 ? 54 : palette;
        // The alpha mask follows the three colour masks in a header of 56 bytes or more.
        if (d.size() < at + 12 || (header >= 56 && d.size() < 54 + 16))
            throw PictureError("the bitmap is cut short");
        for (int i = 0; i < 3; ++i)
            masks[i] = Le32(d, at + 4 * std::size_t(i));
        masks[3] = header >= 56 ? Le32(d, 54 + 12) : 0;
        if (header == 40) palette += 12;
    }
    // A count of 0 in an 8-bit file stands for the full 256 colours; the other depths have no
    // palette to look up.
    const std::uint32_t colors = bits == 8 ? (Le32(d, 46) ? Le32(d, 46) : 256) : 0;
    const std::size_t rows = std::size_t(height < 0 ? -std::int64_t(height) : height);
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 words, so 12 bytes for 9 of data.
    const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
    const std::size_t start = Le32(d, 10);
    // The order of the tests matters: colors is bounded before it is multiplied, and start is
    // known to be within the file before it is subtracted. Once this passes, every row can be read
    // without more checks.
    if (colors > 256 || palette + colors * 4 > d.size() || start > d.size() ||
        stride * rows > d.size() - start)
        throw PictureError("the bitmap is cut short");
    Rgba out{width, int(rows), std::vector<std::uint8_t>(std::size_t(width) * rows * 4)};
    bool anyAlpha = false;
    for (std::size_t y = 0; y < rows; ++y) {
        // Picks the file row for output row y, counting from the end when the file is bottom-up,
        // so `out` has its top row first either way.
        const std::size_t row = start + (height > 0 ? rows - 1 - y : y) * stride;
        for (std::size_t x = 0; x < std::size_t(width); ++x) {
            std::uint8_t* px = &out.pixels[(y * std::size_t(width) + x) * 4];
            if (bits == 8) {
                const std::size_t index = d[row + x];
                if (index >= colors) throw PictureError("a pixel names a colour the palette lacks");
                const std::size_t p = palette + index * 4;
                px[0] = d[p + 2], px[1] = d[p + 1], px[2] = d[p], px[3] = 255;
            } else if (bits == 24) {
                const std::size_t p = row + x * 3;
                px[0] = d[p + 2], px[1] = d[p + 1], px[2] = d[p], px[3] = 255;
            } else {
                const std::uint32_t v = Le32(d, row + x * 4);
                for (int c = 0; c < 4; ++c)
                    px[c] = Channel(v, masks[c]);
                // Remembers whether any pixel has alpha above zero; if none has, the whole picture
                // would be invisible, and the pass after the loop makes it opaque.
                anyAlpha = anyAlpha || px[3] != 0;
            }
        }
    }
    // 32 bits without any alpha were written opaque.
    if (bits == 32 && !anyAlpha)
        for (std::size_t i = 3; i < out.pixels.size(); i += 4)
            out.pixels[i] = 255;
    return out;
}

std::uint32_t Be32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
           std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

[[noreturn]] void BadPng(const char* why) {
    throw PictureError(std::string("the PNG file cannot be read: ") + why);
}

// The PNG reader is our own, on zlib: the builder then needs no library that some
// of its hosts lack, and reads the same files everywhere. Non-interlaced images of
// every colour type; 16-bit samples keep their high byte.
Rgba DecodePng(std::span<const std::uint8_t> d) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() < 8 || std::memcmp(d.data(), kSignature, 8) != 0) BadPng("no PNG signature");
    std::uint32_t w = 0, h = 0;
    int depth = 0, type = -1;
    std::vector<std::uint8_t> packed, palette, transparency;
    bool ended = false;
    for (std::size_t at = 8; !ended;) {
        // A chunk takes at least 12 bytes: length, tag and checksum, 4 each. `at` never passes the
        // end, since the length is checked before it is added, so the subtraction cannot wrap. A
        // file that runs out before IEND fails here.
        if (d.size() - at < 12) BadPng("it ends too soon");
        const std::uint32_t length = Be32(d, at);
        if (length > d.size() - at - 12) BadPng("it ends too soon");
        const std::uint8_t* tag = &d[at + 4];
        std::span<const std::uint8_t> body = d.subspan(at + 8, length);
        // The checksum covers the tag and the body but not the length, and is checked even for
        // chunks that are then skipped.
        if (Be32(d, at + 8 + length) != crc32(crc32(0, tag, 4), body.data(), uInt(length)))
            BadPng("a chunk's checksum does not match");
        if (!std::memcmp(tag, "IHDR", 4)) {
            if (length != 13) BadPng("its header is damaged");
            w = Be32(body, 0);
            h = Be32(body, 4);
            depth = body[8];
            type = body[9];
            if (body[10] != 0 || body[11] != 0) BadPng("it uses an unknown compression or filter");
            if (body[12] != 0) BadPng("it is interlaced; save it without interlacing");
        } else if (!std::memcmp(tag, "PLTE", 4)) {
            palette.assign(body.begin(), body.end());
        } else if (!std::memcmp(tag, "tRNS", 4)) {
            transparency.assign(body.begin(), body.end());
        } else if (!std::memcmp(tag, "IDAT", 4)) {
            // The image data is one zlib stream that may be split over several IDAT chunks at any
            // byte, so the pieces are joined before inflating.
            packed.insert(packed.end(), body.begin(), body.end());
        } else if (!std::memcmp(tag, "IEND", 4)) {
            ended = true;
        }
        at += 12 + std::size_t(length);
    }
    // Samples per pixel, indexed by colour type; 0 marks the numbers that are no colour type.
    // `type` still being -1, when no IHDR was met, is refused by the same test.
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const bool small = depth == 1 || depth == 2 || depth == 4;
    const bool known = type >= 0 && type <= 6 && kChannels[type] != 0 &&
                       (depth == 8 || (depth == 16 && type != 3) || (small && type <= 3 && type != 2));
    if (!known) BadPng("its colour type or depth is unknown");
    if (w == 0 || w > 8192 || h == 0 || h > 8192)
        throw PictureError("the PNG picture is larger than 8192 pixels");
    const std::size_t bitsPerPixel = std::size_t(kChannels[type]) * std::size_t(depth);
    // Rows are packed and rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes. In `raw`
    // each row has one more byte in front, its filter number.
    const std::size_t stride = (std::size_t(w) * bitsPerPixel + 7) / 8;
    // Filters work on bytes, not pixels: `step` is the distance to the matching byte of the pixel
    // to the left, and at least 1 when several pixels share a byte.
    const std::size_t step = std::max<std::size_t>(1, bitsPerPixel / 8);
    std::vector<std::uint8_t> raw((stride + 1) * h);
    uLongf size = uLongf(raw.size());
    // Both too much and too little data are refused, so each row and filter byte read below was
    // really in the file.
    if (uncompress(raw.data(), &size, packed.data(), uLong(packed.size())) != Z_OK ||
        size != raw.size())
        BadPng("its image data is damaged");
    // Undo the row filters in place.
    std::vector<std::uint8_t> previous(stride, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = &raw[y * (stride + 1) + 1];
        const int filter = row[-1];
        for (std::size_t i = 0; i < stride; ++i) {
            // a is the byte to the left, b the one above and c the one above left, all already
            // restored; outside the picture they count as 0. Rows must therefore be undone from
            // the top and bytes from the left.
            const int a = i >= step ? row[i - step] : 0, b = previous[i],
                      c = i >= step ? previous[i - step] : 0;
            int add = 0;
            switch (filter) {
            case 0: break;
            case 1: add = a; break;
            case 2: add = b; break;
            case 3: add = (a + b) / 2; break;
            case 4: {
                // The Paeth predictor takes the neighbour closest to a + b - c, with ties going to
                // a, then b. For a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and 0,
                // so c is added.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: BadPng("a row has an unknown filter");
            }
            // The sum is meant to wrap at 256, as the filters are defined modulo 256.
            row[i] = std::uint8_t(row[i] + add);
        }
        std::copy(row, row + stride, previous.begin());
    }
    Rgba out{int(w), int(h), std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    const int bytesPerSample = depth == 16 ? 2 : 1;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = &raw[y * (stride + 1) + 1];
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* px = &out.pixels[(std::size_t(y) * w + x) * 4];
            auto sample = [&](int channel) -> std::uint8_t {
                // 16-bit samples are big-endian, so the first of the two bytes is the high one
                // that is kept.
                if (depth >= 8)
                    return row[(std::size_t(x) * kChannels[type] + channel) * bytesPerSample];
                const std::size_t bit = std::size_t(x) * depth;
                // The leftmost pixel sits in the highest bits. At depth 2, x = 1 starts at bit 2
                // and is shifted right by 4; a grey value of 2 then becomes 2 * 255 / 3 = 170.
                // Palette indexes must stay unscaled.
                const int v = (row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1 << depth) - 1);
                return type == 3 ? std::uint8_t(v) : std::uint8_t(v * 255 / ((1 << depth) - 1));
            };
            if (type == 3) {
                const std::size_t i = sample(0);
                if (3 * i + 2 >= palette.size()) BadPng("a pixel is outside the palette");
                px[0] = palette[3 * i];
                px[1] = palette[3 * i + 1];
                px[2] = palette[3 * i + 2];
                // tRNS may list fewer entries than the palette; colours past its end are opaque.
                px[3] = i < transparency.size() ? transparency[i] : 255;
            } else if (type == 0 || type == 4) {
                px[0] = px[1] = px[2] = sample(0);
                px[3] = type == 4 ? sample(1) : 255;
            } else {
                px[0] = sample(0);
                px[1] = sample(1);
                px[2] = sample(2);
                px[3] = type == 6 ? sample(3) : 255;
            }
        }
    }
    return out;
}

} // namespace

// StoredWizardPicture compares a picture with the width and height given here and never scales it.
// Kinds marked true keep their alpha in 32 bits; the others are flattened to 24.
const std::array<WizardPictureKind, 6>& WizardPictureKinds() {
    static const std::array<WizardPictureKind, 6> kinds{{
        {2, "side_picture", 212, 424, false},
        {3, "header_picture", 600, 64, false},
        {4, "icon_ok", 64, 64, true},
        {5, "icon_cancel", 64, 64, true},
        {6, "icon_browse", 64, 64, true},
        {7, "icon_retry", 64, 64, true},
    }};
    return kinds;
}

// Goes by content, so a wrong file extension does no harm.
Rgba DecodePicture(std::span<const std::uint8_t> file) {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() >= 8 && std::memcmp(file.data(), kPng, 8) == 0) return DecodePng(file);
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return DecodeBmp(file);
    throw PictureError("the picture must be a bitmap (.bmp) or PNG file");
}

std::vector<std::uint8_t> StoredWizardPicture(std::span<const std::uint8_t> file,
                                              const WizardPictureKind& kind) {
    const Rgba in = DecodePicture(file);
    if (in.width != kind.width || in.height != kind.height)
        throw PictureError("the picture must be " + std::to_string(kind.width) + "x" +
                           std::to_string(kind.height) + " pixels, not " +
                           std::to_string(in.width) + "x" + std::to_string(in.height));
    const int bits = kind.alpha ? 32 : 24;
    const std::size_t stride = (std::size_t(in.width) * std::size_t(bits) + 31) / 32 * 4;
    std::vector<std::uint8_t> bmp;
    const std::size_t size = stride * std::size_t(in.height);
    bmp.push_back('B');
    bmp.push_back('M');
    // The file size and the pixel offset 54 both count the 14-byte file header plus the 40-byte
    // info header. ReadStoredPicture relies on this layout.
    Put(bmp, std::uint32_t(54 + size), 4);
    Put(bmp, 0, 4);
    Put(bmp, 54, 4);
    Put(bmp, 40, 4);
    Put(bmp, std::uint32_t(in.width), 4);
    Put(bmp, std::uint32_t(in.height), 4); // bottom-up
    Put(bmp, 1, 2);
    Put(bmp, std::uint32_t(bits), 2);
    Put(bmp, 0, 4);
    Put(bmp, std::uint32_t(size), 4);
    Put(bmp, 2835, 4);
    Put(bmp, 2835, 4);
    Put(bmp, 0, 4); // colours used
    Put(bmp, 0, 4); // important
    // The positive height written above promises bottom-up rows, so the last row goes first.
    for (int y = in.height - 1; y >= 0; --y) {
        const std::size_t rowStart = bmp.size();
        for (int x = 0; x < in.width; ++x) {
            const std::uint8_t* px = &in.pixels[(std::size_t(y) * std::size_t(in.width) + std::size_t(x)) * 4];
            if (kind.alpha) {
                bmp.insert(bmp.end(), {px[2], px[1], px[0], px[3]});
            } else {
                // The pictures are opaque: a translucent pixel goes over white.
                for (int c = 2; c >= 0; --c)
                    bmp.push_back(std::uint8_t((px[c] * px[3] + 255 * (255 - px[3])) / 255));
            }
        }
        // Pads the row with zeros to its stride. The 24-bit widths in the table, 212 and 600, give
        // 636 and 1800 bytes and need none.
        bmp.resize(rowStart + stride, 0);
    }
    // compressBound gives the worst case; compress2 then sets `length` to what it really used, and
    // the buffer is cut to that.
    uLongf length = compressBound(uLong(bmp.size()));
    std::vector<std::uint8_t> stored(length);
    if (compress2(stored.data(), &length, bmp.data(), uLong(bmp.size()), 9) != Z_OK)
        throw PictureError("the picture could not be compressed");
    stored.resize(length);
    return stored;
}

std::optional<StoredPictureInfo> ReadStoredPicture(std::span<const std::uint8_t> stored) {
    std::uint8_t head[54];
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<std::uint8_t*>(stored.data());
    z.avail_in = uInt(stored.size());
    z.next_out = head;
    z.avail_out = sizeof head;
    // Stops once the 54 header bytes are out, so the pixels are never unpacked. Z_OK is thus the
    // usual result here, not only Z_STREAM_END.
    const int result = inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    // A full `head` must be established before its bytes are looked at, since it starts
    // uninitialised.
    if ((result != Z_OK && result != Z_STREAM_END) || z.avail_out != 0 || head[0] != 'B' ||
        head[1] != 'M')
        return std::nullopt;
    std::span<const std::uint8_t> h(head, sizeof head);
    const std::int32_t height = std::int32_t(Le32(h, 22));
    return StoredPictureInfo{int(Le32(h, 18)), height < 0 ? -height : height, Le16(h, 28)};
}

} // namespace vd::builder
