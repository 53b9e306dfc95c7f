/*
 * Builds small PE32 images in memory, reads their section tables back and makes repeatable filler
 * bytes. The image builder sizes one zeroed buffer for the headers and the sections' raw data,
 * writes fields into it at fixed offsets, then appends the optional symbol table and certificate,
 * whose file offsets are the buffer's size at that moment. The section reader finds the table
 * through the header fields the builder writes. The filler depends on length and seed alone.
 */
#include "builder_writer_fixture.h"

#include <random>

namespace vd::builder::test {
namespace {

constexpr std::uint32_t kH = 0x80;
constexpr std::uint32_t kOptSize = 0xE0;
constexpr std::uint32_t kFileAlign = 0x200, kSectionAlign = 0x1000;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}

} // namespace

std::vector<std::uint8_t> MakeTestEngine(const TestEngineOptions& o) {
    // The zero fill supplies the header fields not written below. The section table starts at 0x80
    // + 24 + 0xE0 = 0x178, so a 0x400 header has room for 16 entries of 40 bytes before the first
    // section's data.
    std::vector<std::uint8_t> b(o.headerSize + o.sections * kFileAlign, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 60, kH);
    std::memcpy(&b[kH], "PE\0\0", 4);
    Put16(b, kH + 4, 0x14C);
    Put16(b, kH + 6, static_cast<std::uint16_t>(o.sections));
    Put16(b, kH + 20, kOptSize);
    Put16(b, kH + 22, 0x0102);
    const std::uint32_t opt = kH + 24;
    Put16(b, opt, 0x10B);
    Put32(b, opt + 28, 0x400000);
    Put32(b, opt + 32, kSectionAlign);
    Put32(b, opt + 36, kFileAlign);
    // The headers take the first 0x1000 of the address space and each section one more: three
    // sections give 0x4000.
    Put32(b, opt + 56, kSectionAlign * (o.sections + 1));
    Put32(b, opt + 60, o.headerSize);
    Put16(b, opt + 68, 2); // GUI subsystem
    Put32(b, opt + 92, 16);
    static const char* const kNames[] = {".text", ".data", ".rsrc"};
    for (int i = 0; i < o.sections; ++i) {
        std::size_t e = opt + kOptSize + 40 * i;
        std::string name = i < 3 ? kNames[i] : ".s" + std::to_string(i);
        std::memcpy(&b[e], name.data(), name.size());
        Put32(b, e + 8, 0x10);
        Put32(b, e + 12, kSectionAlign * (i + 1));
        Put32(b, e + 16, kFileAlign);
        Put32(b, e + 20, o.headerSize + kFileAlign * i);
        Put32(b, e + 36, 0x40000040);
        b[o.headerSize + kFileAlign * i] = static_cast<std::uint8_t>(0xA0 + i);
        Put32(b, opt + 8, Le32(b, opt + 8) + kFileAlign); // SizeOfInitializedData
    }
    if (o.symbolTable) {
        // One symbol whose long name lives in the string table.
        Put32(b, kH + 12, static_cast<std::uint32_t>(b.size()));
        Put32(b, kH + 16, 1);
        std::vector<std::uint8_t> sym(18, 0);
        Put32(sym, 4, 4); // name at string-table offset 4
        b.insert(b.end(), sym.begin(), sym.end());
        const std::string name = "_long_symbol_1";
        std::vector<std::uint8_t> strings(4);
        strings.insert(strings.end(), name.begin(), name.end());
        strings.push_back(0);
        // The size counts its own four bytes, 4 + 14 + 1 = 19 for this name, so it is written once
        // the text is in.
        Put32(strings, 0, static_cast<std::uint32_t>(strings.size()));
        b.insert(b.end(), strings.begin(), strings.end());
    }
    if (o.certificate) {
        // Directory entry 4 holds a file offset, not an RVA. Anything appended after this block
        // would move the certificate away from the end of the file.
        Put32(b, opt + 96 + 4 * 8, static_cast<std::uint32_t>(b.size()));
        Put32(b, opt + 96 + 4 * 8 + 4, 16);
        b.insert(b.end(), 16, 0xCE);
    }
    return b;
}

std::vector<SectionEntry> Sections(std::span<const std::uint8_t> image) {
    std::uint32_t h = Le32(image, 60);
    std::uint32_t table = h + 24 + Le16(image, h + 20);
    std::vector<SectionEntry> out;
    for (int i = 0; i < Le16(image, h + 6); ++i) {
        std::size_t e = table + 40 * i;
        std::string name(reinterpret_cast<const char*>(&image[e]), 8);
        // A name of 8 full characters has no zero, so npos keeps all 8.
        name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
        out.push_back({name, Le32(image, e + 8), Le32(image, e + 12), Le32(image, e + 16),
                       Le32(image, e + 20), Le32(image, e + 36)});
    }
    return out;
}

std::vector<std::uint8_t> TextBytes(std::size_t n, std::uint32_t seed) {
    static const char* const kWords[] = {
        "alpha", "beta", "gamma",    "delta", "install",  "folder", "file", "the",
        "of",    "and",  "registry", "value", "shortcut", "window", "\n",   "    "};
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out;
    while (out.size() < n) {
        // The standard fixes this generator's raw sequence, so the words are the same with any
        // library; a distribution object would not promise that.
        const char* w = kWords[rng() % 16];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(' ');
    }
    out.resize(n);
    return out;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

} // namespace vd::builder::test
