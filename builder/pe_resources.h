#pragma once
// The resources of a PE image as a flat list, read from and written to the
// three-level tree Windows keeps (type, then name, then language).
//
// Reading follows the resource data directory (entry 2) wherever it points and
// checks every offset, so a damaged file gives a ResourceError, never a read
// outside the file. Writing gives the bytes of a section that holds only the
// tree and its data, for a given section RVA: directories first (root, types,
// names, languages), then data entries, names and the data, each piece of data
// on an 8-byte boundary. Entries are sorted as the loader's binary search wants
// them: names before numbers, names by their UTF-16 code units, numbers
// ascending. No time stamp is written, so the same resources give the same bytes.

#include <compare>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vd::builder {

struct ResourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr std::uint16_t kRtIcon = 3;
constexpr std::uint16_t kRtGroupIcon = 14;
constexpr std::uint16_t kRtVersion = 16;
constexpr std::uint16_t kRtManifest = 24;

// A type or a name: a number, or a text when `name` is not empty.
struct ResourceId {
    std::uint16_t id = 0;
    std::u16string name;

    bool IsName() const { return !name.empty(); }
    std::strong_ordering operator<=>(const ResourceId& o) const;
    bool operator==(const ResourceId& o) const = default;
};

struct Resource {
    ResourceId type, name;
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const Resource&) const = default;
};

// The headers and section table of a PE32 image, with checked reads by RVA.
class PeView {
  public:
    struct Section {
        std::string name;
        std::uint32_t virtualSize = 0, rva = 0, rawSize = 0, rawPointer = 0;
        std::uint32_t characteristics = 0;
        std::uint32_t headerAt = 0; // file offset of its entry in the section table
    };

    // Throws ResourceError unless `file` is a PE32 image with a sane section table.
    explicit PeView(std::span<const std::uint8_t> file);

    std::uint32_t HeaderOffset() const { return h_; }
    const std::vector<Section>& Sections() const { return sections_; }
    // File offset of data directory entry `index` (RVA, then size); 0 when the
    // optional header has no such entry.
    std::uint32_t DirectoryAt(std::uint32_t index) const;
    // The section whose virtual range holds `rva`, or null.
    const Section* SectionAt(std::uint32_t rva) const;
    // `n` bytes at `rva` inside one section's raw data, or null.
    const std::uint8_t* At(std::uint32_t rva, std::uint32_t n) const;
    std::uint32_t Le32(std::size_t at) const;

  private:
    std::span<const std::uint8_t> file_;
    std::uint32_t h_ = 0, optSize_ = 0, directoryCount_ = 0;
    std::vector<Section> sections_;
};

// The image's resources in tree order; empty when it has none.
std::vector<Resource> ReadResources(const PeView& pe);

// The section bytes of a tree holding `resources`, placed at `sectionRva`.
// Throws ResourceError when two resources share type, name and language.
std::vector<std::uint8_t> WriteResources(std::vector<Resource> resources, std::uint32_t sectionRva);

// Reads a tree that WriteResources made (or any tree at the start of `section`).
std::vector<Resource> ReadResourceSection(std::span<const std::uint8_t> section,
                                          std::uint32_t sectionRva);

} // namespace vd::builder
