// A vendor's wizard pictures: bitmap and PNG files decoded, the size check, the
// stored form read back by the engine's own bitmap check, the project keys, and
// the real engine with a replaced picture as inspect reports it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "branding.h"
#include "builder_project_fixture.h"
#include "inspect_report.h"
#include "inspect_resources.h"
#include "pe_resources.h"
#include "test_strings.h"
#include "ui/background_layout.h"
#include "wizard_pictures.h"

namespace vd::builder {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends n bytes, lowest first. Past the fourth byte it writes zeros instead of shifting, since
// shifting a 32-bit value by 32 or more is undefined; that lets one call blank a run of 12 bytes.
void Put(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(i < 4 ? std::uint8_t(v >> (8 * i)) : 0);
}

// A bitmap file of `bits` with the given rows (bottom-up when height > 0).
Bytes Bmp(int w, int h, int bits, const Bytes& rows, const Bytes& palette = {},
          std::uint32_t compression = 0) {
    // The two headers take 14 and 40 bytes, hence the 54 in the size and in the pixel offset. Rows
    // are copied as given, so the caller must order them and pad each to four bytes.
    Bytes b{'B', 'M'};
    Put(b, std::uint32_t(54 + palette.size() + rows.size()), 4);
    Put(b, 0, 4);
    Put(b, std::uint32_t(54 + palette.size()), 4);
    Put(b, 40, 4);
    Put(b, std::uint32_t(w), 4);
    // A negative height goes in as its two's complement, which the format reads as rows stored
    // from the top down.
    Put(b, std::uint32_t(h), 4);
    Put(b, 1, 2);
    Put(b, std::uint32_t(bits), 2);
    Put(b, compression, 4);
    // Image size and the two resolutions, left at zero.
    Put(b, 0, 12);
    Put(b, std::uint32_t(palette.size() / 4), 4);
    Put(b, 0, 4);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// A PNG file: `rows` are the filtered rows, each starting with its filter byte.
Bytes PngFile(int w, int h, int type, int depth, const Bytes& rows, const Bytes& palette = {},
              const Bytes& transparency = {}) {
    auto be32 = [](Bytes& b, std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b.push_back(std::uint8_t(v >> (8 * i)));
    };
    // The length counts the body alone, while the checksum also covers the four-byte tag, so the
    // two are joined before it is computed.
    auto chunk = [&](Bytes& out, const char* tag, const Bytes& body) {
        be32(out, std::uint32_t(body.size()));
        Bytes tagged(tag, tag + 4);
        tagged.insert(tagged.end(), body.begin(), body.end());
        out.insert(out.end(), tagged.begin(), tagged.end());
        be32(out, std::uint32_t(crc32(0, tagged.data(), uInt(tagged.size()))));
    };
    Bytes header;
    be32(header, std::uint32_t(w));
    be32(header, std::uint32_t(h));
    // Depth comes before colour type, the reverse of this function's parameters. The zeros stand
    // for the standard compression, the standard filters and no interlacing.
    header.insert(header.end(), {std::uint8_t(depth), std::uint8_t(type), 0, 0, 0});
    // An upper bound for the packed size; compress then sets the real one, and the buffer is cut
    // to it so that no stray bytes reach the data chunks.
    uLongf size = compressBound(uLong(rows.size()));
    Bytes packed(size);
    EXPECT_EQ(compress(packed.data(), &size, rows.data(), uLong(rows.size())), Z_OK);
    packed.resize(size);
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(out, "IHDR", header);
    if (!palette.empty()) chunk(out, "PLTE", palette);
    if (!transparency.empty()) chunk(out, "tRNS", transparency);
    // The data split over two chunks, as encoders may.
    chunk(out, "IDAT", Bytes(packed.begin(), packed.begin() + packed.size() / 2));
    // The halves form a single zlib stream, so a decoder must join them before unpacking.
    chunk(out, "IDAT", Bytes(packed.begin() + packed.size() / 2, packed.end()));
    chunk(out, "IEND", {});
    return out;
}

// An RGBA PNG, the second row with the Up filter and the others with none.
Bytes Png(int w, int h, const Bytes& rgba) {
    Bytes rows;
    const std::size_t stride = std::size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        // The Up filter stores the difference from the byte above, modulo 256. With 1 above 9 the
        // file holds 8, and the decoder adds the 1 back.
        const bool up = y == 1;
        rows.push_back(up ? 2 : 0);
        for (std::size_t i = 0; i < stride; ++i) {
            const std::uint8_t v = rgba[y * stride + i];
            rows.push_back(up ? std::uint8_t(v - rgba[(y - 1) * stride + i]) : v);
        }
    }
    return PngFile(w, h, 6, 8, rows);
}

// A picture of w x h pixels of one RGBA colour.
Bytes Plain(int w, int h, Bytes rgba) {
    Bytes all;
    for (int i = 0; i < w * h; ++i)
        all.insert(all.end(), rgba.begin(), rgba.end());
    return all;
}

TEST(BuilderWizardPictures, FilesDecodeToRgbaTopRowFirst) {
    // 2x2: bottom row first in the file, rows padded to four bytes.
    const Bytes rows24 = {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0};
    // One alpha here is 0 and must stay 0 because others are not. Only when the whole picture has
    // zero alpha, as in a later case, is it taken as opaque.
    const Bytes rows32 = {3, 2, 1, 128, 6, 5, 4, 0, 9, 8, 7, 255, 12, 11, 10, 1};
    const Bytes rows8 = {1, 0, 0, 0, 0, 1, 0, 0};
    const Bytes palette = {30, 20, 10, 0, 60, 50, 40, 0};
    // In the Sub row the second pixel adds 4 to its left neighbour, 1, 2, 3 becoming 5, 6, 7. In
    // the 2-bit case 0b0001 names colours 0 and 1, whose alphas are 0 and 128; colours 2 and 3 lie
    // past the transparency list and are opaque.
    const struct { const char* what; Bytes file; Bytes top, bottom; } cases[] = {
        {"24 bits", Bmp(2, 2, 24, rows24), {7, 8, 9, 255, 10, 11, 12, 255},
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"32 bits keep their alpha", Bmp(2, 2, 32, rows32), {7, 8, 9, 255, 10, 11, 12, 1},
         {1, 2, 3, 128, 4, 5, 6, 0}},
        {"32 bits without alpha are opaque", Bmp(2, 2, 32, Bytes(16, 0)),
         {0, 0, 0, 255, 0, 0, 0, 255}, {0, 0, 0, 255, 0, 0, 0, 255}},
        {"8 bits through the palette", Bmp(2, 2, 8, rows8, palette),
         {10, 20, 30, 255, 40, 50, 60, 255}, {40, 50, 60, 255, 10, 20, 30, 255}},
        {"top-down rows", Bmp(2, -2, 24, rows24), {1, 2, 3, 255, 4, 5, 6, 255},
         {7, 8, 9, 255, 10, 11, 12, 255}},
        {"PNG", Png(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         {1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}},
        // Sub on the first row (the left neighbour), Paeth on the second (here: above).
        {"PNG, RGB with Sub and Paeth", PngFile(2, 2, 2, 8, {1, 1, 2, 3, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0}),
         {1, 2, 3, 255, 5, 6, 7, 255}, {1, 2, 3, 255, 5, 6, 7, 255}},
        {"PNG, 2-bit palette with transparency",
         PngFile(2, 2, 3, 2, {0, 0b00010000, 0, 0b10110000}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                 {0, 128}),
         {1, 2, 3, 0, 4, 5, 6, 128}, {7, 8, 9, 255, 10, 11, 12, 255}},
        {"PNG, 16-bit grey with alpha keeps the high bytes",
         PngFile(2, 2, 4, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 10, 11, 12, 13, 14, 15, 16}),
         {1, 1, 1, 3, 5, 5, 5, 7}, {9, 9, 9, 11, 13, 13, 13, 15}},
        {"PNG, 1-bit grey", PngFile(2, 2, 0, 1, {0, 0b01000000, 0, 0b10000000}),
         {0, 0, 0, 255, 255, 255, 255, 255}, {255, 255, 255, 255, 0, 0, 0, 255}},
    };
    for (auto& c : cases) {
        Rgba p = DecodePicture(c.file);
        // Stops before the slices below, which take 8 bytes a row: two pixels of four bytes.
        ASSERT_EQ(p.width, 2) << c.what;
        ASSERT_EQ(p.height, 2) << c.what;
        EXPECT_EQ(Bytes(p.pixels.begin(), p.pixels.begin() + 8), c.top) << c.what;
        EXPECT_EQ(Bytes(p.pixels.begin() + 8, p.pixels.end()), c.bottom) << c.what;
    }
}

TEST(BuilderWizardPictures, DamagedFilesAreErrors) {
    const Bytes rows24(16, 0);
    Bytes cut = Bmp(2, 2, 24, rows24);
    cut.resize(cut.size() - 1);
    Bytes badPng = Png(2, 2, Bytes(16, 9));
    // The signature and header chunk fill 33 bytes, so the file ends within the length and tag of
    // the next chunk.
    badPng.resize(40);
    Bytes flipped = Png(2, 2, Bytes(16, 9));
    // Byte 20 is the top byte of the height. Without the checksum test the picture would claim
    // 16777218 rows instead of 2.
    flipped[20] ^= 1; // in the header, under its checksum
    const struct { const char* what; Bytes file; std::string error; } cases[] = {
        {"rows cut short", cut, "the bitmap is cut short"},
        {"an alpha mask cut short", [] {
             Bytes b = Bmp(1, 1, 32, {}, {}, 3);
             b[14] = 56; // a header with room for the alpha mask the file lacks
             // The three colour masks fill bytes 54 to 65 and the alpha mask would need 66 to 69,
             // so one byte of it is left.
             b.resize(67);
             return b;
         }(), "the bitmap is cut short"},
        {"run-length compressed", Bmp(2, 2, 8, Bytes(8, 0), Bytes(8, 0), 1),
         "only uncompressed bitmaps of 8, 24 or 32 bits can be used"},
        {"4 bits", Bmp(2, 2, 4, Bytes(8, 0), Bytes(8, 0)),
         "only uncompressed bitmaps of 8, 24 or 32 bits can be used"},
        {"a colour outside the palette", Bmp(2, 2, 8, {0, 2, 0, 0, 0, 0, 0, 0}, Bytes(8, 0)),
         "a pixel names a colour the palette lacks"},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a'}, "the picture must be a bitmap (.bmp) or PNG file"},
        {"a PNG cut short", badPng, "the PNG file cannot be read: it ends too soon"},
        {"a PNG byte changed", flipped, "the PNG file cannot be read: a chunk's checksum"},
        {"a PNG row filter unknown", PngFile(1, 1, 0, 8, {7, 0}),
         "the PNG file cannot be read: a row has an unknown filter"},
        {"a PNG of an unknown depth", PngFile(1, 1, 2, 4, {0, 0, 0}),
         "the PNG file cannot be read: its colour type or depth is unknown"},
    };
    for (auto& c : cases) {
        try {
            DecodePicture(c.file);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PictureError& e) {
            // Compares just the start of the message, so the table may leave out how it ends. An
            // exception of another type is not caught here and fails the test.
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << c.what;
        }
    }
}

std::string Inflated(const Bytes& stored) {
    // One MiB is ample: the largest picture unpacked here is 212 x 424 at 3 bytes, about 270 KB.
    // On entry length is the room available, and uncompress replaces it with the size produced.
    std::string out(1 << 20, '\0');
    uLongf length = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, stored.data(),
                         uLong(stored.size())),
              Z_OK);
    out.resize(length);
    return out;
}

TEST(BuilderWizardPictures, StoredFormIsWhatTheEngineReads) {
    const auto& kinds = WizardPictureKinds();
    // The side picture is opaque: half-transparent red goes over white.
    Bytes stored = StoredWizardPicture(Png(212, 424, Plain(212, 424, {255, 0, 0, 128})), kinds[0]);
    std::string file = Inflated(stored);
    BitmapLayout b;
    ASSERT_TRUE(ReadBitmapLayout(FromBytes(file), &b));
    EXPECT_EQ(b.width, 212);
    EXPECT_EQ(b.height, 424);
    EXPECT_EQ(b.bitCount, 24);
    EXPECT_EQ(Bytes(file.begin() + b.bitsOffset, file.begin() + b.bitsOffset + 3),
              (Bytes{127, 127, 255})); // blue, green, red
    // Takes the compressed form directly, unlike the layout check above, which needs the unpacked
    // file.
    auto info = ReadStoredPicture(stored);
    ASSERT_TRUE(info);
    // Packs three checks into one number: 2120000 for the width, 4240 for the height and 3 bytes a
    // pixel.
    EXPECT_EQ(info->width * 10000 + info->height * 10 + info->bitCount / 8, 2124243);

    // An icon keeps its straight alpha.
    stored = StoredWizardPicture(Png(64, 64, Plain(64, 64, {10, 20, 30, 40})), kinds[2]);
    file = Inflated(stored);
    ASSERT_TRUE(ReadBitmapLayout(FromBytes(file), &b));
    EXPECT_EQ(b.bitCount, 32);
    // Had the colours been multiplied by the alpha of 40, blue would be about 5 instead of 30.
    EXPECT_EQ(Bytes(file.begin() + b.bitsOffset, file.begin() + b.bitsOffset + 4),
              (Bytes{30, 20, 10, 40}));

    try {
        StoredWizardPicture(Png(64, 32, Plain(64, 32, {0, 0, 0, 255})), kinds[5]);
        ADD_FAILURE() << "a picture of the wrong size was taken";
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), "the picture must be 64x64 pixels, not 64x32");
    }
    // Bytes that are no zlib stream give an empty result, not an exception.
    EXPECT_FALSE(ReadStoredPicture(Bytes{1, 2, 3}));
}

TEST(BuilderWizardPictures, ProjectKeysFillTheBranding) {
    namespace pt = vd::builder::testing;
    pt::ScratchFolder folder;
    const Bytes icon = Png(64, 64, Plain(64, 64, {0, 128, 0, 255}));
    folder.Write("ok.png", std::string(icon.begin(), icon.end()));
    Branding b = pt::Load(folder, pt::kMinimal + "[wizard]\nicon_ok = \"ok.png\"\n").input.branding;
    // Slot 2 belongs to icon_ok; the other slots must stay empty, which stands for a picture the
    // vendor did not set.
    for (std::size_t i = 0; i < b.wizardPictures.size(); ++i)
        EXPECT_EQ(b.wizardPictures[i].empty(), i != 2) << i;
    // Loading through the project must give the same bytes as a direct call.
    EXPECT_EQ(b.wizardPictures[2], StoredWizardPicture(icon, WizardPictureKinds()[2]));
    // Column 16 is where the value starts after "side_picture = ". The key is named in front of
    // the picture's own error.
    EXPECT_EQ(pt::ErrorOf(folder, pt::kMinimal + "[wizard]\nside_picture = \"ok.png\"\n"),
              "4:16: \"side_picture\": the picture must be 212x424 pixels, not 64x64");
}

TEST(BuilderWizardPictures, EngineCarriesTheVendorsPicture) {
    std::ifstream in(VD_ENGINE_EXE, std::ios::binary);
    const Bytes engine{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened reads as empty, so the test is skipped, not failed, where the
    // engine has not been built.
    if (engine.empty()) GTEST_SKIP() << "no engine at " << VD_ENGINE_EXE;
    Branding brand{.productName = "Hello"};
    brand.wizardPictures[1] =
        StoredWizardPicture(Png(600, 64, Plain(600, 64, {1, 2, 3, 255})), WizardPictureKinds()[1]);
    const Bytes branded = BrandEngine(engine, brand);
    // Both lists stay in named variables because the lookup below returns pointers into them.
    const std::vector<Resource> before = ReadResources(PeView(engine));
    const std::vector<Resource> after = ReadResources(PeView(branded));
    // Picture i is stored as raw data resource i + 2, so slots 0 to 5 are numbers 2 to 7 and the
    // header picture in slot 1 is number 3.
    for (int number = 2; number <= 7; ++number) {
        auto find = [&](const std::vector<Resource>& all) -> const Resource* {
            for (const Resource& r : all)
                if (r.type.id == kRtRcData && r.name.id == number) return &r;
            return nullptr;
        };
        const Resource *old = find(before), *now = find(after);
        // Checked before the pointers are used, as the lookup gives null for a missing resource.
        ASSERT_TRUE(old && now) << number;
        // The replacement has to keep the language of the old entry, since a resource is
        // identified by type, name and language together.
        EXPECT_EQ(now->language, old->language) << number;
        if (number == 3)
            EXPECT_EQ(now->data, brand.wizardPictures[1]);
        else
            EXPECT_EQ(now->data, old->data) << number;
    }
    std::ostringstream text;
    // The unbranded engine goes in as the reference that decides what counts as replaced. The
    // report object is destroyed at the end of this statement, before its text is read.
    ReportResources(*MakeJsonReport(text), branded, engine);
    const std::string json = text.str();
    const std::size_t header = json.find("\"header_picture\"");
    ASSERT_NE(header, std::string::npos) << json;
    // The first "replaced": true after the header picture must come before icon_ok, which places
    // it in the header's own entry. The last check finds the same position searching from the
    // start, so nothing earlier is marked.
    EXPECT_NE(json.find("\"replaced\": true", header), std::string::npos);
    EXPECT_LT(json.find("\"replaced\": true", header),
              json.find("\"icon_ok\"", header)) << "only the header band is replaced";
    EXPECT_EQ(json.find("\"replaced\": true"), json.find("\"replaced\": true", header));
}

} // namespace
} // namespace vd::builder
