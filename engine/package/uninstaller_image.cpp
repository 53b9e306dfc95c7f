// The uninstaller image: the installer itself, or (pf2::kUninstallerWithoutPackage)
// the executable rewritten without its package section.
#include <string.h>

#include "core/bytes.h"
#include "package/checksum.h"
#include "package/package_reader.h"
#include "package/settings.h"

namespace vd {
namespace {

void Lower32(uint8_t* p, uint32_t by) {
    StoreLe32(p, LoadLe32(p) - by);
}

// An engine is a few hundred kilobytes; a section far into a huge file is
// not something to load into memory.
constexpr uint32_t kMaxStubSize = 0x10000000;

} // namespace

// The bytes after the section belong to the uninstaller, except a data area
// stored there (the uninstaller needs no package data), a certificate table
// (its signature would no longer match) and the uninstaller's own signature.
int PackageReader::AppendTrailer(String& buffer, bool dataBeyondImage) {
    const int64_t start = int64_t(layout_.fileOffset) + layout_.rawSize;
    int64_t end = layout_.fileSize;
    if (dataBeyondImage && int64_t(layout_.fileOffset) + header_.dataStart < end)
        end = int64_t(layout_.fileOffset) + header_.dataStart;
    if (layout_.CertificateEndsFile() && layout_.certificateOffset < end)
        end = layout_.certificateOffset;
    if (layout_.signatureRecordOffset && layout_.signatureRecordOffset < end)
        end = layout_.signatureRecordOffset;
    if (end <= start) return 0;
    if (end - start > 0x7FFFFFFF - int64_t(buffer.Length())) return kErrorTrailerRead;
    const int32_t at = buffer.Length();
    buffer.SetLengthExact(at + int32_t(end - start));
    if (!image_.ReadAt(start, buffer.Data() + at, size_t(end - start))) return kErrorTrailerRead;
    return 0;
}

// Removes the package's entry from the headers in the stub (everything before
// the section, so all offsets below lie inside the buffer once checked).
int PackageReader::RewriteHeaders(String& buffer) {
    uint8_t* b = reinterpret_cast<uint8_t*>(buffer.Data());
    const uint32_t h = layout_.peOffset;
    const uint32_t raw = layout_.rawSize;
    const uint32_t entry = layout_.sectionTableOffset + 40u * uint32_t(layout_.sectionIndex);
    const uint32_t tableEnd = layout_.sectionTableOffset + 40u * layout_.sectionCount;
    if (int64_t(tableEnd) + 80 > layout_.fileOffset || h + 84 > layout_.fileOffset)
        return kErrorStubLayout;

    const uint16_t count = uint16_t(b[h + 6] | b[h + 7] << 8) - 1;
    b[h + 6] = uint8_t(count);
    b[h + 7] = uint8_t(count >> 8);
    Lower32(b + h + 32, raw); // size of initialized data
    Lower32(b + h + 80, raw); // size of image
    memmove(b + entry, b + entry + 40, tableEnd + 80 - (entry + 40));

    // Sections whose data followed the package move down with it.
    const uint32_t packageEnd = layout_.fileOffset + raw;
    for (uint32_t e = entry; e + 40 <= tableEnd - 40; e += 40) {
        if (LoadLe32(b + e + 20) >= packageEnd) Lower32(b + e + 20, raw);
    }
    if (LoadLe32(b + h + 12) >= packageEnd) Lower32(b + h + 12, raw); // COFF symbols
    if (layout_.CertificateEndsFile() && layout_.certificateEntryOffset + 8 <= layout_.fileOffset)
        memset(b + layout_.certificateEntryOffset, 0, 8);
    return 0;
}

// The signature the builder made for exactly these bytes; one whose
// certificate table would not end the uninstaller is for other bytes, and is
// left off (the uninstaller is then unsigned, as it is without a record).
void PackageReader::AppendSignature(String& buffer) {
    const uint32_t entry = layout_.certificateEntryOffset, length = uint32_t(buffer.Length());
    if (!layout_.signatureRecordOffset || entry == 0 || entry + 8 > length) return;
    const uint8_t* f =
        signatureRecord_.Bytes() + signatureRecord_.Length() - kSignatureRecordFields;
    const uint32_t at = LoadLe32(f + 4), tail = LoadLe32(f + 12);
    if (at < length || at - length + LoadLe32(f + 8) != tail) return;
    uint8_t* b = reinterpret_cast<uint8_t*>(buffer.Data());
    memcpy(b + layout_.peOffset + 88, f, 4); // the signed uninstaller's PE CheckSum
    memcpy(b + entry, f + 4, 8);
    buffer.AppendBytes(signatureRecord_.Bytes(), int32_t(tail));
}

int PackageReader::BuildUninstallerImage(bool checkStub, bool dataBeyondImage,
                                         UninstallerImage* out) {
    *out = UninstallerImage();
    if (layout_.fileOffset > kMaxStubSize) return kErrorStubRead;
    String stub;
    stub.SetLengthExact(int32_t(layout_.fileOffset));
    if (!image_.ReadAt(0, stub.Data(), layout_.fileOffset)) return kErrorStubRead;

    const uint32_t sumFrom = layout_.peOffset + 92; // the subsystem field
    if (checkStub) {
        if (sumFrom > layout_.fileOffset) return kErrorStubLayout;
        if (StubChecksum(stub.Bytes(), layout_.fileOffset, sumFrom,
                         layout_.certificateEntryOffset) != header_.stubChecksum)
            return kErrorStubChecksum;
    }
    if (!(header_.ProductFlags2 & pf2::kUninstallerWithoutPackage.mask)) {
        out->wholeFile = true;
        out->length = layout_.fileSize;
        return 0;
    }
    if (int error = RewriteHeaders(stub)) return error;
    if (int error = AppendTrailer(stub, dataBeyondImage)) return error;
    AppendSignature(stub);
    out->wholeFile = false;
    out->length = stub.Length();
    out->bytes = static_cast<String&&>(stub);
    return 0;
}

} // namespace vd
