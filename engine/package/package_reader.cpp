// Locating the package section and reading its header and settings block.
#include "package/package_reader.h"

#include <string.h>

#include "core/bytes.h"
#include "package/checksum.h"
#include "package/inflate.h"
#include "package/scramble.h"
#include "package/settings.h"
#include "package/version_compare.h"

namespace vd {
namespace {

// On a failed read the function returns false before touching *out, so the caller's own initial
// value stays.
bool ReadU16At(ExecutableImage& image, int64_t offset, uint16_t* out) {
    uint8_t b[2];
    if (!image.ReadAt(offset, b, 2)) return false;
    *out = LoadLe16(b);
    return true;
}

bool ReadU32At(ExecutableImage& image, int64_t offset, uint32_t* out) {
    uint8_t b[4];
    if (!image.ReadAt(offset, b, 4)) return false;
    *out = LoadLe32(b);
    return true;
}

// Reads the header's fields from the section, never past its end.
class SectionCursor {
  public:
    SectionCursor(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

    // pos_ never passes size_, so size_ - pos_ cannot wrap below zero. Comparing what is left,
    // rather than pos_ + 4 with size_, keeps the test right near the top of the 32-bit range.
    bool U32(uint32_t* out) {
        if (size_ - pos_ < 4) return false;
        *out = LoadLe32(data_ + pos_);
        pos_ += 4;
        return true;
    }

    bool I32(int32_t* out) {
        uint32_t v;
        if (!U32(&v)) return false;
        *out = int32_t(v);
        return true;
    }

    // Narrow text up to a zero byte inside the section.
    bool CString(String* out) {
        const void* zero = memchr(data_ + pos_, 0, size_ - pos_);
        if (!zero) return false;
        // n leaves out the zero byte, which the step below skips: for "1.0" at position 4, n is 3
        // and the cursor moves to 8.
        const uint32_t n = uint32_t(static_cast<const uint8_t*>(zero) - (data_ + pos_));
        out->Assign(reinterpret_cast<const char*>(data_ + pos_), int32_t(n));
        pos_ += n + 1;
        return true;
    }

    // Moves past n bytes and returns where they start, or null.
    const uint8_t* Take(uint64_t n) {
        // n is 64 bits wide so that a product such as 4 * recordCount arrives whole and is refused
        // here instead of wrapping to a small length.
        if (n > size_ - pos_) return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += uint32_t(n);
        return p;
    }

    uint32_t Position() const { return pos_; }

  private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t pos_ = 0;
};

} // namespace

bool PeLayout::CertificateEndsFile() const {
    // A zero size is ruled out first, since an offset equal to the file size would otherwise pass.
    // The sum is taken in 64 bits because both fields come from the file and could wrap in 32.
    return certificateSize != 0 && int64_t(certificateOffset) + certificateSize == fileSize;
}

int PackageReader::ReadSectionEntry(uint32_t index, bool* isPackage) {
    uint8_t entry[40];
    if (!image_.ReadAt(int64_t(layout_.sectionTableOffset) + 40 * int64_t(index), entry, 40))
        return kErrorSectionEntry;
    // The name is 8 bytes with a terminator added; ".setup" must end inside it.
    *isPackage = memcmp(entry, kPackageSectionName, sizeof kPackageSectionName) == 0;
    // The layout is filled only from a matching entry, so the entries passed on the way leave no
    // trace in it.
    if (*isPackage) {
        layout_.sectionIndex = int32_t(index);
        layout_.virtualSize = LoadLe32(entry + 8);
        layout_.virtualAddress = LoadLe32(entry + 12);
        layout_.rawSize = LoadLe32(entry + 16);
        layout_.fileOffset = LoadLe32(entry + 20);
    }
    return 0;
}

// The certificate table's data directory entry (index 4; its address is a
// file offset). Absent or unreadable means no certificate.
void PackageReader::FindCertificate() {
    // The optional header follows the 4-byte PE signature and the 20-byte file header.
    const uint32_t optional = layout_.peOffset + 24;
    uint16_t magic = 0;
    if (!ReadU16At(image_, optional, &magic)) return;
    uint32_t countOffset, directories;
    // 0x10B is PE32 and 0x20B is PE32+, whose wider fields push the directories 16 bytes further.
    // In both, the directory count is the 4 bytes just before them.
    if (magic == 0x10B) {
        countOffset = 92, directories = 96;
    } else if (magic == 0x20B) {
        countOffset = 108, directories = 112;
    } else {
        return;
    }
    uint32_t count = 0, offset = 0, size = 0;
    const uint32_t entry = directories + 4 * 8;
    // The entry must lie inside the optional header and be covered by the count. For PE32 it
    // starts at 96 + 32 = 128, so the header needs at least 136 bytes. The layout is set only once
    // every read has succeeded, never in part.
    if (layout_.optionalHeaderSize < entry + 8 ||
        !ReadU32At(image_, optional + countOffset, &count) || count < 5 ||
        !ReadU32At(image_, optional + entry, &offset) ||
        !ReadU32At(image_, optional + entry + 4, &size))
        return;
    layout_.certificateOffset = offset;
    layout_.certificateSize = size;
    layout_.certificateEntryOffset = optional + entry;
}

// The record ends the file, or the certificate table that ends it.
int PackageReader::FindSignatureRecord() {
    // The offsets below are 32 bits wide, so a file of 4 GiB or more is treated as having no
    // record.
    if (layout_.fileSize >> 32) return 0;
    const uint32_t end =
        layout_.CertificateEndsFile() ? layout_.certificateOffset : uint32_t(layout_.fileSize);
    // This cannot wrap: Locate has already checked that the section ends within the file, and the
    // file is below 4 GiB here.
    const uint32_t sectionEnd = layout_.fileOffset + layout_.rawSize;
    uint8_t f[kSignatureRecordFields];
    // Without the magic there is simply no record, which is no error. Once the magic is found,
    // anything that does not fit is reported as damage.
    if (end < sectionEnd + sizeof f || !image_.ReadAt(end - sizeof f, f, sizeof f) ||
        LoadLe32(f + 24) != kSignatureRecordMagic)
        return 0;
    const uint32_t length = LoadLe32(f + 16);
    // The order matters: length is known to be at least 28 before 28 is subtracted from it for the
    // tail check.
    if (length < sizeof f || length > kMaxSignatureRecord || length > end - sectionEnd ||
        LoadLe32(f + 12) > length - sizeof f) // the tail
        return kErrorSignatureRecord;
    signatureRecord_.SetLengthExact(int32_t(length));
    // The checksum covers all but the last 8 bytes, which are the checksum itself and the magic. A
    // record with an empty tail and no padding is 28 bytes, of which 20 are summed.
    if (!image_.ReadAt(end - length, signatureRecord_.Data(), length) ||
        PackageChecksum(signatureRecord_.Bytes(), length - 8) != LoadLe32(f + 20))
        return kErrorSignatureRecord;
    layout_.signatureRecordOffset = end - length;
    return 0;
}

int PackageReader::Locate() {
    layout_ = PeLayout();
    layout_.fileSize = image_.FileSize();
    uint16_t h = 0;
    if (!ReadU16At(image_, 60, &h) || h < 64 || h > 4096) return kErrorPeOffset;
    layout_.peOffset = h;
    uint16_t n = 0;
    if (!ReadU16At(image_, h + 6, &n) || n < 4 || n > 99) return kErrorSectionCount;
    layout_.sectionCount = n;
    if (!ReadU16At(image_, h + 20, &layout_.optionalHeaderSize)) return kErrorSectionEntry;
    layout_.sectionTableOffset = h + 24u + layout_.optionalHeaderSize;

    bool found = false;
    // The first section with the package's name wins; later entries are not read.
    for (uint32_t i = 0; i < n && !found; ++i) {
        if (int error = ReadSectionEntry(i, &found)) return error;
    }
    if (!found) return kPackageMissing;
    if (layout_.fileOffset == 0) return kErrorNoFileOffset;
    if (layout_.fileOffset > layout_.fileSize) return kErrorSeekSection;
    if (int64_t(layout_.fileOffset) + layout_.rawSize > layout_.fileSize)
        return kErrorSectionBeyondFile;
    // The certificate comes first because FindSignatureRecord measures back from where it starts
    // when it ends the file.
    FindCertificate();
    if (int error = FindSignatureRecord()) return error;

    // Only what is both in the file and mapped may be read.
    sectionSize_ = layout_.rawSize;
    // A virtual size of 0 leaves the raw size in force. With raw size 0x600 and virtual size
    // 0x5A0, only 0x5A0 bytes are used.
    if (layout_.virtualSize != 0 && layout_.virtualSize < sectionSize_)
        sectionSize_ = layout_.virtualSize;
    section_ = image_.MapSection(layout_.virtualAddress, layout_.fileOffset, sectionSize_);
    // An empty section passes here even when nothing was mapped; ReadHeader then reports the
    // overrun.
    return section_ || sectionSize_ == 0 ? 0 : kErrorSeekSection;
}

int PackageReader::ReadHeaderFields() {
    SectionCursor in(section_, sectionSize_);
    PackageHeader& h = header_;
    if (!in.U32(&h.magic)) return kErrorHeaderOverrun;
    if (h.magic != kPackageMagic) return kErrorMagic;
    if (!in.CString(&h.version)) return kErrorHeaderOverrun;
    // Reading stops before any later field is interpreted, with h.version already filled for the
    // caller's message.
    if (CompareVersions(h.version.CStr(), kPackageVersion) != 0) return kPackageVersionMismatch;

    if (!in.U32(&h.ProductFlags2) || !in.U32(&h.settingsSize)) return kErrorHeaderOverrun;
    if (h.settingsSize < 1 || h.settingsSize > kMaxSettingsSize) return kErrorSettingsSize;
    if (!in.U32(&h.settingsKey) || !in.U32(&h.stubChecksum) || !in.I32(&h.packageLength))
        return kErrorHeaderOverrun;
    if (h.packageLength < 0) return kErrorPackageLength;
    if (!in.I32(&h.recordCount)) return kErrorHeaderOverrun;
    if (h.recordCount < 0) return kErrorRecordCount;
    if (!in.I32(&h.dataLength)) return kErrorHeaderOverrun;
    if (h.dataLength < 0) return kErrorDataLength;
    if (!in.U32(&h.dataChecksum)) return kErrorHeaderOverrun;

    // The sizes are not copied: recordSizes_ points into the mapped section and is valid only as
    // long as that is. recordCount is known not to be negative, so widening it cannot give a huge
    // value.
    recordSizes_ = in.Take(4 * uint64_t(h.recordCount));
    if (!recordSizes_) return kErrorHeaderOverrun;
    for (int32_t i = 0; i < h.recordCount; ++i) {
        // The unsigned comparison also refuses sizes that would be negative as int32_t, so
        // RecordSize can use -1 for a bad index.
        if (LoadLe32(recordSizes_ + 4 * i) > uint32_t(kMaxFileDataSize)) return kErrorRecordSize;
    }
    if (h.ProductFlags2 & pf2::kCipher.mask) {
        const uint8_t* key = in.Take(8);
        if (!key) return kErrorHeaderOverrun;
        memcpy(h.cipherKey, key, 8);
        h.hasCipherKey = true;
        // The key must be set before DecodeSettingsBlock, which deciphers with cipher_.
        cipher_.SetKey(h.cipherKey, 8);
    }
    h.settingsOffset = in.Position();
    // Taking the whole block here is what lets DecodeSettingsBlock copy it without a bounds check.
    // With version "1.0", two records, a cipher key and 100 bytes of settings, the block starts at
    // 40 + 8 + 8 = 56 and dataStart is 156.
    if (!in.Take(h.settingsSize)) return kErrorHeaderOverrun;
    h.dataStart = in.Position();
    return 0;
}

int PackageReader::ReadHeader() {
    // Fields of an earlier read are cleared, so a header without a key cannot keep the old
    // hasCipherKey.
    header_ = PackageHeader();
    recordSizes_ = nullptr;
    if (!section_) return kErrorHeaderOverrun;
    return ReadHeaderFields();
}

int32_t PackageReader::RecordSize(int32_t index) const {
    if (!recordSizes_ || index < 0 || index >= header_.recordCount) return -1;
    return int32_t(LoadLe32(recordSizes_ + 4 * index));
}

HeaderCheckState PackageReader::CheckHeaderFields(const uint8_t field[kHeaderCheckSize]) const {
    // The sum is taken over the fields as read, so ReadHeader must have succeeded first. A null
    // pointer tells the checksum that the package has no key.
    const uint32_t sum =
        HeaderFieldsChecksum(header_.ProductFlags2, header_.recordCount, recordSizes_,
                             header_.hasCipherKey ? header_.cipherKey : nullptr);
    const HeaderCheckState state = CheckHeaderField(field, sum);
    // Flips in the version text may still compare equal; a sealed package
    // carries it exactly as this engine's builder writes it.
    if (state == HeaderCheckState::Sound && strcmp(header_.version.CStr(), kPackageVersion) != 0)
        return HeaderCheckState::Damaged;
    return state;
}

int PackageReader::DecodeSettingsBlock(PackageStream& out) {
    // The block is a copy because it is decoded in place, while the section's own bytes must stay
    // as stored.
    String block =
        String::FromBytes(section_ + header_.settingsOffset, int32_t(header_.settingsSize));
    if (header_.hasCipherKey) {
        size_t plain = 0;
        if (DecipherBuffer(cipher_, reinterpret_cast<uint8_t*>(block.Data()),
                           size_t(block.Length()), &plain))
            block.SetLength(int32_t(plain));
        else
            block.Clear();
    } else {
        // Without a cipher, settingsKey serves twice: as the key to descramble with here, and as
        // the checksum of the settings.
        Descramble(reinterpret_cast<uint8_t*>(block.Data()), size_t(block.Length()),
                   header_.settingsKey);
    }
    if (!Inflate(block, settingsLimit_)) return kErrorSettingsInflate;
    out.Adopt(static_cast<String&&>(block));
    return 0;
}

} // namespace vd
