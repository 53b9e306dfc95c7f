// Fuzzes the pictures that come from outside: a vendor's wizard picture as the
// builder decodes it (bitmap or PNG, then the size check and the stored form),
// and a background bitmap as the engine checks it before drawing, where every
// part the check lets through must lie inside the input.
#include <stddef.h>
#include <stdint.h>

#include <span>

#include "core/string.h"
#include "ui/background_layout.h"
#include "wizard_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vd::builder;
    std::span<const uint8_t> input(data, size);
    try {
        Rgba rgba = DecodePicture(input);
        if (rgba.pixels.size() != size_t(rgba.width) * size_t(rgba.height) * 4) __builtin_trap();
        (void)StoredWizardPicture(input, WizardPictureKinds()[2]);
    } catch (const PictureError&) {
    }
    (void)ReadStoredPicture(input);

    vd::BitmapLayout b;
    if (size < 0x7FFFFFFF &&
        vd::ReadBitmapLayout(vd::String::FromBytes(data, int32_t(size)), &b)) {
        const int64_t rows = b.height < 0 ? -int64_t(b.height) : b.height;
        const int64_t stride = (int64_t(b.width) * b.bitCount + 31) / 32 * 4;
        if (b.bitsOffset + stride * rows > int64_t(size) ||
            b.paletteOffset + int64_t(b.colors) * 4 > b.bitsOffset)
            __builtin_trap();
    }
    return 0;
}
