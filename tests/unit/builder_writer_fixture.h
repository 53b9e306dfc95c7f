#pragma once
// Small inputs for the package writer's tests: a minimal PE32 image that
// stands in for the engine, and helpers to read little-endian fields.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace vd::builder::test {

struct TestEngineOptions {
    int sections = 3; // .text, .data, .rsrc, then .s3, .s4, ...
    std::uint32_t headerSize = 0x400;
    bool symbolTable = false; // a COFF symbol + string table after the sections
    bool certificate = false; // a certificate table at the end of the file
};

// A PE32 image with `sections` sections of one file-alignment unit each.
std::vector<std::uint8_t> MakeTestEngine(const TestEngineOptions& options = {});

inline std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A section-table entry of a PE image.
struct SectionEntry {
    std::string name;
    std::uint32_t virtualSize, rva, rawSize, rawPointer, characteristics;
};
std::vector<SectionEntry> Sections(std::span<const std::uint8_t> image);

// Text-like bytes that compress (a fixed vocabulary in a repeatable order)
// and bytes that do not.
std::vector<std::uint8_t> TextBytes(std::size_t n, std::uint32_t seed = 1);
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed = 1);

} // namespace vd::builder::test
