#pragma once
// setup.exe as the product's own program: its icon and its version resource
// come from the project, not from the engine.
//
// The engine's program icon (icon group 1 and the icon images it names) gives
// way to every frame of the project's .ico, in the group's place (number and
// language); the version resource (number 1) becomes the product's. Every other
// resource keeps its bytes. The new tree is written back into the engine's
// resource section when it fits there; otherwise it goes into a new ".rsrc"
// section after the engine's last one (added the way the package section is,
// so the uninstaller's size arithmetic still holds), the data directory points
// at it and the old section, renamed ".oldrsrc", is zero-filled. The package
// section is appended after all of this, so its checksums cover the result.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pe_resources.h"

namespace vd::builder {

// What the project says about the program itself (UTF-8 texts).
struct Branding {
    std::string productName; // empty: the engine is used as it is
    std::string version;     // the project's version text, as written
    std::string company;
    std::string description; // FileDescription
    std::string copyright;
    std::string originalFilename;
    std::vector<std::uint8_t> icon; // an .ico file; empty: the engine's icon stays
    // The wizard's pictures 2 to 7 in their stored form (wizard_pictures.h);
    // an empty one keeps the engine's.
    std::array<std::vector<std::uint8_t>, 6> wizardPictures;

    bool IsEmpty() const { return productName.empty(); }
};

// The numbers of VS_FIXEDFILEINFO for a version text: one to four numbers of
// 0 to 65535 separated by dots ("2", "2.1", "2.1.0.7") give those numbers with
// zeros after them; any other text ("2.1 beta", "v2", "1.2.3.4.5", "") gives
// 0.0.0.0 and stays a text in the string table only.
std::array<std::uint16_t, 4> VersionNumbers(std::string_view text);

// One frame of an icon file.
struct IconFrame {
    std::uint8_t width = 0, height = 0; // as the file says: 0 stands for 256
    std::uint8_t colors = 0;
    std::uint16_t planes = 0, bitCount = 0; // filled from the image when the file says 0
    bool png = false;
    std::vector<std::uint8_t> image;

    int Width() const { return width ? width : 256; }
    int Height() const { return height ? height : 256; }
};

// The frames of an .ico file; throws ResourceError with the reason when it is
// damaged (an image outside the file, one that is neither a bitmap nor PNG).
std::vector<IconFrame> ParseIconFile(std::span<const std::uint8_t> ico);

// Replaces icon group 1 and the images it names with `frames`.
void ReplaceProgramIcon(std::vector<Resource>& resources, const std::vector<IconFrame>& frames);

// The program icon's frames as group 1 lists them (with the images' bytes);
// nullopt when there is no group 1.
std::optional<std::vector<IconFrame>> ProgramIcon(const std::vector<Resource>& resources);

// A VS_VERSIONINFO resource, language 0409 and code page 1200 (UTF-16).
std::vector<std::uint8_t> VersionResource(const Branding& b);

// What a version resource holds.
struct VersionInfo {
    std::array<std::uint16_t, 4> fileVersion{}, productVersion{};
    std::string table;                                        // "040904B0"
    std::vector<std::pair<std::string, std::string>> strings; // in stored order, UTF-8
    std::vector<std::uint32_t> translations;                  // language | code page << 16
};

// Reads a version resource; throws ResourceError when it is damaged.
VersionInfo ReadVersionResource(std::span<const std::uint8_t> data);

constexpr std::uint16_t kRtRcData = 10;

// The engine with the product's icon, version resource and wizard pictures.
// Throws ResourceError.
std::vector<std::uint8_t> BrandEngine(std::span<const std::uint8_t> engine, const Branding& b);

} // namespace vd::builder
