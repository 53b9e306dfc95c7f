/*
 * Turns an engine executable into the front of an installer and computes PE checksums. The
 * constructor checks the headers and sections, drops a certificate, and settles where one more
 * section goes in the file and in memory. AddSection then writes that section's header and pads
 * the image up to it. StubChecksum reads the image as it stands, so it belongs after AddSection,
 * and SetPeChecksum comes last. Offsets such as h_ + 24 count from the PE signature.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstring>

#include "package/checksum.h"
#include "package_writer.h"

namespace vd::builder {
namespace {

constexpr std::uint32_t kSectionEntry = 40;
// The engine's uninstaller moves the 80 bytes after the section table down
// over the package's entry, so they must still be header bytes.
constexpr std::uint32_t kBytesAfterTable = 80;
// The engine accepts 4 to 99 sections and a PE header offset of 64 to 4,096.
constexpr std::uint32_t kMinSections = 4, kMaxSections = 99;
constexpr std::uint32_t kMinHeaderOffset = 64, kMaxHeaderOffset = 4096;
// A 32-bit installer must find a contiguous range this large to map itself.
constexpr std::uint64_t kMaxImageSize = 0x7FFF0000u;
constexpr std::uint32_t kPageSize = 0x1000;

[[noreturn]] void Fail(const std::string& what) {
    throw WriteError("engine image: " + what);
}

// With an alignment of 4,096, 5,000 becomes 8,192, and 8,192 stays as it is.
std::uint64_t AlignUp(std::uint64_t v, std::uint32_t a) {
    return (v + a - 1) / a * a;
}

bool IsPowerOfTwo(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

PeImage::PeImage(std::span<const std::uint8_t> engine) : stub_(engine.begin(), engine.end()) {
    ParseHeaders();
    ParseSections();
    // Comes before the offset is computed because it can shorten stub_. With 512-byte file
    // alignment, 70,000 remaining bytes put the section at 73,728.
    DropTrailingCertificate();
    // On a page boundary in the file, the loader can map the package instead of reading
    // it: Wine copies a section at an unaligned offset into memory whole at start-up.
    sectionOffset_ = static_cast<std::uint32_t>(
        AlignUp(stub_.size(), std::max<std::uint32_t>(fileAlign_, kPageSize)));
}

std::uint32_t PeImage::U32(std::size_t at) const {
    if (at + 4 > stub_.size()) Fail("truncated headers");
    std::uint32_t v;
    std::memcpy(&v, stub_.data() + at, 4);
    return v;
}

std::uint16_t PeImage::U16(std::size_t at) const {
    if (at + 2 > stub_.size()) Fail("truncated headers");
    return static_cast<std::uint16_t>(stub_[at] | stub_[at + 1] << 8);
}

void PeImage::Put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        stub_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PeImage::Put16(std::size_t at, std::uint16_t v) {
    stub_[at] = static_cast<std::uint8_t>(v);
    stub_[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PeImage::ParseHeaders() {
    if (stub_.size() < 64 || stub_[0] != 'M' || stub_[1] != 'Z') Fail("not an executable");
    h_ = U32(60);
    if (h_ < kMinHeaderOffset || h_ > kMaxHeaderOffset) Fail("PE header offset out of range");
    if (U32(h_) != 0x00004550u) Fail("no PE signature");
    if (U16(h_ + 24) != 0x10B) Fail("not a 32-bit (PE32) image");
    sectionCount_ = U16(h_ + 6);
    optSize_ = U16(h_ + 20);
    // The fixed fields of a PE32 optional header take 96 bytes; the data directories follow them.
    if (optSize_ < 96) Fail("optional header too small");
    tableOffset_ = h_ + 24 + optSize_;
    sectionAlign_ = U32(h_ + 56);
    fileAlign_ = U32(h_ + 60);
    sizeOfHeaders_ = U32(h_ + 84);
    if (!IsPowerOfTwo(fileAlign_) || !IsPowerOfTwo(sectionAlign_) || fileAlign_ < 512 ||
        sectionAlign_ < fileAlign_)
        Fail("unusual alignment");
    if (sizeOfHeaders_ > stub_.size()) Fail("truncated headers");
}

void PeImage::ParseSections() {
    if (sectionCount_ + 1 < kMinSections || sectionCount_ + 1 > kMaxSections)
        Fail("the engine must have 3 to 98 sections, it has " + std::to_string(sectionCount_));
    std::uint64_t tableEnd = tableOffset_ + std::uint64_t(kSectionEntry) * sectionCount_;
    std::uint64_t firstRaw = sizeOfHeaders_;
    std::uint64_t rvaEnd = 0;
    for (std::uint32_t i = 0; i < sectionCount_; ++i) {
        std::size_t e = tableOffset_ + kSectionEntry * i;
        if (std::memcmp(&stub_.at(e), ".setup\0", 7) == 0)
            Fail("it already carries a package section");
        std::uint32_t vsize = U32(e + 8), rva = U32(e + 12);
        std::uint32_t rawSize = U32(e + 16), rawPtr = U32(e + 20);
        // Sections with no bytes in the file do not limit the room for headers.
        if (rawSize != 0 && rawPtr != 0) firstRaw = std::min<std::uint64_t>(firstRaw, rawPtr);
        // A zero virtual size falls back to the raw size. A section at 0x5000 with 0x1234 bytes
        // ends at 0x7000 when the alignment is 0x1000.
        rvaEnd = std::max(rvaEnd,
                          AlignUp(std::uint64_t(rva) + (vsize ? vsize : rawSize), sectionAlign_));
    }
    // One more entry plus the bytes the uninstaller moves must be header room.
    std::uint64_t needed = tableEnd + kSectionEntry + kBytesAfterTable;
    // With the PE header at 128, an optional header of 224 bytes and 5 sections, the table ends at
    // 576 and 696 bytes are needed.
    if (needed > firstRaw)
        Fail("no room for another section header (headers end at " + std::to_string(firstRaw) +
             ", " + std::to_string(needed) + " needed)");
    // AddSection clears this slot, so anything stored there would be lost.
    for (std::uint64_t i = tableEnd; i < tableEnd + kSectionEntry; ++i)
        if (stub_[i] != 0) Fail("the section header slot after the table is in use");
    sectionRva_ = static_cast<std::uint32_t>(rvaEnd);
}

// The certificate table's directory entry, or 0 when the header has none.
std::size_t PeImage::CertificateEntry() const {
    // The certificate table is the fifth directory, so the optional header needs 96 + 5 * 8 = 136
    // bytes and a directory count above 4.
    return optSize_ >= 136 && U32(h_ + 116) > 4 ? h_ + 152 : 0;
}

void PeImage::DropTrailingCertificate() {
    if (!CertificateEntry()) return;
    std::uint32_t certAt = U32(h_ + 152), certSize = U32(h_ + 156);
    if (certSize == 0) return;
    // This directory holds a file offset, not a memory address. A certificate elsewhere than at
    // the end keeps its bytes and loses just its entry.
    if (std::uint64_t(certAt) + certSize == stub_.size() && certAt >= sizeOfHeaders_)
        stub_.resize(certAt);
    Put32(h_ + 152, 0);
    Put32(h_ + 156, 0);
}

std::uint32_t PeImage::RawSizeFor(std::uint64_t mappedBytes) const {
    // Zero bytes still take one alignment unit. The section alignment is a multiple of the file
    // alignment, so the result suits both.
    std::uint64_t raw = AlignUp(std::max<std::uint64_t>(mappedBytes, 1), sectionAlign_);
    if (sectionRva_ + raw > kMaxImageSize)
        throw WriteError("the package is too large for the image; "
                         "place its data beyond the image");
    return static_cast<std::uint32_t>(raw);
}

void PeImage::AddSection(const char* name, std::uint64_t mappedBytes) {
    // sectionCount_ keeps the engine's own count, so a second call would overwrite the same slot.
    if (added_) Fail("section added twice");
    std::uint32_t raw = RawSizeFor(mappedBytes);
    std::size_t e = tableOffset_ + kSectionEntry * sectionCount_;
    std::memset(&stub_[e], 0, kSectionEntry);
    std::memcpy(&stub_[e], name, std::min<std::size_t>(std::strlen(name), 8));
    Put32(e + 8, raw); // VirtualSize: all of it is mapped
    Put32(e + 12, sectionRva_);
    Put32(e + 16, raw);
    Put32(e + 20, sectionOffset_);
    Put32(e + 36, kPackageSectionFlags);
    Put16(h_ + 6, static_cast<std::uint16_t>(sectionCount_ + 1));
    Put32(h_ + 32, U32(h_ + 32) + raw);
    Put32(h_ + 80, sectionRva_ + raw);
    // The PE checksum is defined with its own field taken as zero.
    Put32(h_ + kPeChecksumOffset, 0);
    stub_.resize(sectionOffset_, 0);
    added_ = true;
}

std::uint32_t PeImage::StubChecksum() const {
    return vd::StubChecksum(stub_.data(), stub_.size(), h_ + kStubChecksumFrom, CertificateEntry());
}

void PeImage::SetPeChecksum(std::uint32_t sum) {
    Put32(h_ + kPeChecksumOffset, sum);
}

void PeChecksum::Add(const std::uint8_t* data, std::size_t n) {
    std::uint64_t s = 0;
    std::size_t i = 0;
    // odd_ means the previous bytes ended in half a word, so this byte is its high half. Adding 01
    // and then 02 03 gives 0x0201 + 0x0003, the same as 01 02 03 in one call.
    if (odd_ && n > 0) {
        s += std::uint64_t(data[0]) << 8;
        i = 1;
    }
    // Four words at a time in two lanes of 32 bits each; folded before a lane
    // could overflow (65,536 additions of at most 0xFFFF).
    constexpr std::uint64_t kLanes = 0x0000FFFF0000FFFFull;
    while (n - i >= 8) {
        std::uint64_t lanes = 0;
        std::size_t end = i + 8 * std::min<std::size_t>((n - i) / 8, 32768);
        for (; i < end; i += 8) {
            std::uint64_t x;
            std::memcpy(&x, data + i, 8); // little-endian host, as the builder's targets are
            lanes += (x & kLanes) + ((x >> 16) & kLanes);
        }
        s += (lanes & 0xFFFFFFFFu) + (lanes >> 32);
    }
    for (; i + 1 < n; i += 2)
        s += std::uint64_t(data[i]) | std::uint64_t(data[i + 1]) << 8;
    if (i < n) s += data[i];
    if (n & 1) odd_ = !odd_;
    // Each folded part is at most 0xFFFF, so sum_ cannot overflow however much is added.
    sum_ = Fold(sum_) + Fold(s);
}

std::uint64_t PeChecksum::Fold(std::uint64_t s) {
    // One round may carry again: 0x1FFFF becomes 0x10000, then 1.
    while (s >> 16)
        s = (s & 0xFFFF) + (s >> 16);
    return s;
}

std::uint32_t PeChecksum::Finish(std::uint64_t fileLength) const {
    // The length is added after folding and is not folded itself, so the result can exceed 16
    // bits.
    return static_cast<std::uint32_t>(Fold(sum_) + fileLength);
}

std::uint32_t ComputePeChecksum(std::span<const std::uint8_t> file, std::size_t checksumAt) {
    PeChecksum sum;
    std::size_t end = std::min(checksumAt, file.size());
    sum.Add(file.data(), end);
    if (end < file.size()) {
        const std::uint8_t zero[4] = {};
        std::size_t field = std::min<std::size_t>(4, file.size() - end);
        // Zeros take the place of the checksum field, which keeps the bytes after it at their
        // proper word position.
        sum.Add(zero, field);
        sum.Add(file.data() + end + field, file.size() - end - field);
    }
    return sum.Finish(file.size());
}

} // namespace vd::builder
