// Fuzzes the data area: stored blocks, the record queue and the record
// fields. The input is the data area; the package around it is made sound
// (its lengths and checksum match), so every input reaches the blocks.
//   byte 0   bit 0: blocks compressed, bit 1: enciphered, bits 4-7: records
//   then     4 bytes per record: its data size, then 8 key bytes when enciphered
//   rest     the data area
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "package/checksum.h"
#include "package/package_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void Set16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A PE image with four sections, the last one the package.
Bytes Image(const Bytes& section) {
    const size_t h = 64, table = h + 24 + 224, offset = 1024;
    Bytes file(offset, 0);
    Set32(file, 60, h);
    Set16(file, h + 6, 4);
    Set16(file, h + 20, 224);
    const char* names[] = {".text", ".rdata", ".data", ".setup"};
    for (int i = 0; i < 4; ++i) {
        const size_t e = table + 40 * i;
        memcpy(&file[e], names[i], strlen(names[i]));
        const bool package = i == 3;
        Set32(file, e + 8, package ? uint32_t(section.size()) : 0);
        Set32(file, e + 16, package ? uint32_t(section.size()) : 0);
        Set32(file, e + 20, package ? uint32_t(offset) : 0);
    }
    file.insert(file.end(), section.begin(), section.end());
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const bool compressed = data[0] & 1, enciphered = data[0] & 2;
    const uint32_t records = data[0] >> 4;
    size_t at = 1;
    if (size < at + 4 * records + (enciphered ? 8 : 0)) return 0;

    Bytes section;
    Put32(section, vd::kPackageMagic);
    section.insert(section.end(), vd::kPackageVersion, vd::kPackageVersion + 7);
    Put32(section, enciphered ? (1u << 12) : 0);
    Put32(section, 1); // settingsSize
    Put32(section, 0);
    Put32(section, 0);
    const size_t packageLengthAt = section.size();
    Put32(section, 0);
    Put32(section, records);
    const size_t dataAt = section.size();
    Put32(section, 0);
    Put32(section, 0);
    for (uint32_t i = 0; i < records; ++i, at += 4) {
        uint32_t v;
        memcpy(&v, data + at, 4);
        Put32(section, v & 0x7FFFFFFF);
    }
    if (enciphered) {
        section.insert(section.end(), data + at, data + at + 8);
        at += 8;
    }
    section.push_back(0); // the settings block, not read here
    const size_t area = size - at;
    Set32(section, packageLengthAt, uint32_t(section.size() + area));
    Set32(section, dataAt, uint32_t(area));
    Set32(section, dataAt + 4, vd::PackageChecksum(data + at, area));
    section.insert(section.end(), data + at, data + size);

    const Bytes file = Image(section);
    vd::MemoryImage image(file.data(), file.size());
    vd::PackageReader reader(image);
    reader.SetDecodeLimits(0, 1 << 22);
    if (reader.Locate() || reader.ReadHeader() || reader.OpenDataArea(false, compressed)) return 0;
    for (uint32_t i = 0; i < records; ++i) {
        vd::FileRecord record;
        if (reader.ReadFileRecord(&record)) return 0;
    }
    reader.FinishDataArea();
    return 0;
}
