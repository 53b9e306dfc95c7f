#pragma once
// Appending the package section to the engine's PE image.
//
// The engine file is kept as it is (its sections and whatever follows them,
// such as the COFF symbol and string table of an unstripped engine, whose
// PointerToSymbolTable therefore stays right) and the new section starts at
// the next FileAlignment boundary after it. Its raw size is a multiple of
// SectionAlignment, so that removing it again (the engine builds its
// uninstaller by lowering SizeOfImage and SizeOfInitializedData by the raw
// size) leaves exactly the engine's own values.
//
// Offsets used (H = PE header offset, PE32 only):
//   H+6 NumberOfSections  H+12 PointerToSymbolTable  H+20 SizeOfOptionalHeader
//   H+32 SizeOfInitializedData  H+56 SectionAlignment  H+60 FileAlignment
//   H+80 SizeOfImage  H+84 SizeOfHeaders  H+88 CheckSum  H+116 NumberOfRvaAndSizes
//   H+152 certificate table (file offset, size)

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vd::builder {

// Section characteristics of the package: initialized data, readable.
constexpr std::uint32_t kPackageSectionFlags = 0x40000040u;

constexpr std::uint32_t kPeChecksumOffset = 88; // from H
constexpr std::uint32_t kStubChecksumFrom = 92; // from H: the Subsystem field

class PeImage {
  public:
    // Checks that the engine is a PE32 image with room for one more section
    // header; throws WriteError otherwise. A certificate table at the end of
    // the file is dropped (appending breaks the signature anyway).
    explicit PeImage(std::span<const std::uint8_t> engine);

    std::uint32_t HeaderOffset() const { return h_; }
    std::uint32_t SectionAlignment() const { return sectionAlign_; }
    std::uint32_t FileAlignment() const { return fileAlign_; }
    // File offset of the new section's raw data.
    std::uint32_t SectionFileOffset() const { return sectionOffset_; }
    std::uint32_t SectionVirtualAddress() const { return sectionRva_; }

    // Raw size the section gets when it must map `mappedBytes`.
    std::uint32_t RawSizeFor(std::uint64_t mappedBytes) const;

    // Adds the section header and updates the optional header. Throws when the
    // image would grow past what a 32-bit process can map.
    void AddSection(const char* name, std::uint64_t mappedBytes);

    // The bytes before the section: the engine, the updated headers and the
    // padding. The CheckSum field is zero until SetPeChecksum.
    const std::vector<std::uint8_t>& Stub() const { return stub_; }

    // The package checksum the engine compares with stubChecksum: from the
    // Subsystem field to the section's file offset, the certificate table's
    // entry counted as zeros (vd::StubChecksum).
    std::uint32_t StubChecksum() const;

    void SetPeChecksum(std::uint32_t sum);

  private:
    std::uint32_t U32(std::size_t at) const;
    std::uint16_t U16(std::size_t at) const;
    void Put32(std::size_t at, std::uint32_t v);
    void Put16(std::size_t at, std::uint16_t v);
    void ParseHeaders();
    void ParseSections();
    std::size_t CertificateEntry() const;
    void DropTrailingCertificate();

    std::vector<std::uint8_t> stub_;
    std::uint32_t h_ = 0;
    std::uint32_t sectionCount_ = 0;
    std::uint32_t optSize_ = 0;
    std::uint32_t tableOffset_ = 0;
    std::uint32_t sectionAlign_ = 0, fileAlign_ = 0, sizeOfHeaders_ = 0;
    std::uint32_t sectionRva_ = 0, sectionOffset_ = 0;
    bool added_ = false;
};

// The PE header checksum (the loader's CheckSum algorithm): 16-bit words summed
// with end-around carry, plus the file length. Fed in file order in pieces of
// any size; pieces may be summed separately when each knows its file offset.
class PeChecksum {
  public:
    explicit PeChecksum(std::uint64_t startOffset = 0) : odd_(startOffset & 1) {}
    void Add(const std::uint8_t* data, std::size_t n);
    void Merge(const PeChecksum& other) { sum_ += Fold(other.sum_); }
    // The field value for a file of `fileLength` bytes whose CheckSum field
    // was zero while it was summed.
    std::uint32_t Finish(std::uint64_t fileLength) const;

  private:
    static std::uint64_t Fold(std::uint64_t s);
    std::uint64_t sum_ = 0;
    bool odd_;
};

// Whole-buffer form: the checksum of `file` with its CheckSum field (at
// checksumAt) counted as zero.
std::uint32_t ComputePeChecksum(std::span<const std::uint8_t> file, std::size_t checksumAt);

} // namespace vd::builder
