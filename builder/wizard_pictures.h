#pragma once
// The wizard's pictures as a vendor gives them: a bitmap (.bmp) or PNG file
// turned into the form the engine keeps (a bitmap file compressed with zlib:
// 24 bits for the side picture and the header band, 32 bits with straight
// alpha for the button icons), for RCDATA resources 2 to 7 of setup.exe.
//
// The pictures are not scaled: each must have the size the wizard draws it at
// (the side picture 212x424, the header band 600x64, the icons 64x64), so what
// the vendor made is what the user sees.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vd::builder {

struct PictureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WizardPictureKind {
    int number;      // the resource number
    const char* key; // its key in [wizard]
    int width, height;
    bool alpha;
};
// Side picture, header band, OK, Cancel, Browse, Retry: numbers 2 to 7.
const std::array<WizardPictureKind, 6>& WizardPictureKinds();

// Pixels as RGBA rows, top row first.
struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decodes a .bmp (uncompressed, 8, 24 or 32 bits) or .png file; throws
// PictureError with the reason.
Rgba DecodePicture(std::span<const std::uint8_t> file);

// The stored form of `file` for the picture `kind`; throws PictureError when it
// cannot be read or has another size.
std::vector<std::uint8_t> StoredWizardPicture(std::span<const std::uint8_t> file,
                                              const WizardPictureKind& kind);

// What a stored picture holds; nullopt when it is not one.
struct StoredPictureInfo {
    int width = 0, height = 0, bitCount = 0;
};
std::optional<StoredPictureInfo> ReadStoredPicture(std::span<const std::uint8_t> stored);

} // namespace vd::builder
