#pragma once
// PackageReader: finds the ".setup" section in an executable, checks the
// package header, decodes the settings block, builds the uninstaller image and
// delivers the file records of the data area one by one.
//
// Every step returns 0, a corrupt-package error number (package_errors.h) or
// one of the negative results there; nothing here ends the process, so the
// builder's inspect and the tests use the same code as the engine.
//
// Package header, at the start of the section (little-endian 32-bit values;
// V is the version's length with its zero byte):
//   0      magic 0xA4F23DE5                4      version, narrow, zero-ended
//   4+V    ProductFlags2                   8+V    settingsSize (1..0x31FFFFF)
//   12+V   settingsKey (settings checksum) 16+V   stubChecksum
//   20+V   packageLength                   24+V   recordCount
//   28+V   dataLength                      32+V   dataChecksum
//   36+V   recordCount record sizes (0..0x40000000 each)
//   then   8-byte cipher key, only with pf2::kCipher
//   then   settings block (settingsSize bytes), then the data area unless it
//          lies after the image
//
// Data area: stored blocks of [signed storedSize][checksum][stored bytes];
// each deciphered (pf2::kCipher) and inflated (pf::kCompressedBlocks) into a
// queue from which records of [u32 length][length bytes] are taken. A record
// may span blocks; its length prefix may not. A record with more data than
// kStreamedDataAbove is delivered as its fields, and its data is read from the
// queue piece by piece (BeginFileRecord), so no file is ever held whole.
//
// A data area after the image is read from the file as records need it, after
// one streaming pass has checked its length and checksum, so memory stays
// bounded by a few blocks and the largest record that is not streamed. When a
// certificate table ends the file (signed installers), the data area ends where
// the certificate begins; the zero bytes that align the certificate (at most 7)
// are not counted.
//
// Uninstaller signature record: a signed installer may end (before its own
// certificate table) with the signature of the small uninstaller it writes,
// made by the builder for exactly the bytes BuildUninstallerImage gives:
//   tail          what signing appended to the uninstaller: alignment zeros
//                 and its certificate table
//   0..7 zeros    so that the record ends on an 8-byte boundary of the file
//   u32 peChecksum, certificateOffset, certificateSize: the signed uninstaller's
//                 PE CheckSum and certificate table entry
//   u32 tailLength, recordLength (from the tail's first byte to the magic's last)
//   u32 checksum of the record before this field   u32 magic
// It follows the package section, or the data area when that lies beyond it.

#include <stdint.h>

#include "core/build_info.h"
#include "core/string.h"
#include "core/threads.h"
#include "core/vector.h"
#include "package/block_buffer.h"
#include "package/blowfish.h"
#include "package/checksum.h"
#include "package/executable_image.h"
#include "package/file_record.h"
#include "package/header_check.h"
#include "package/package_errors.h"
#include "package/package_stream.h"

namespace vd {

constexpr uint32_t kPackageMagic = 0xA4F23DE5u;
constexpr const char kPackageVersion[] = VD_VERSION;
constexpr const char kPackageSectionName[] = ".setup";
constexpr uint32_t kMaxSettingsSize = 0x31FFFFF;
constexpr uint32_t kSignatureRecordMagic = 0x9E5167A3u;
constexpr uint32_t kSignatureRecordFields = 28;
constexpr uint32_t kMaxSignatureRecord = 0x100000;
// Decoded sizes beyond these count as blocks that cannot be stored.
constexpr int32_t kMaxDecodedSettings = 0x20000000;
constexpr int32_t kMaxDecodedBlock = kMaxRecordLength + 4;
// Records with more data than this are streamed (BeginFileRecord).
constexpr int32_t kStreamedDataAbove = 4 << 20;

// Where the package sits in the executable.
struct PeLayout {
    uint32_t peOffset = 0; // H: the PE header's file offset
    uint16_t sectionCount = 0;
    uint16_t optionalHeaderSize = 0;
    uint32_t sectionTableOffset = 0; // H + 24 + optional header size
    int32_t sectionIndex = -1;       // the package's entry
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawSize = 0;
    uint32_t fileOffset = 0; // PointerToRawData
    int64_t fileSize = 0;
    // The certificate table's file offset and size; 0 when there is none.
    uint32_t certificateOffset = 0;
    uint32_t certificateSize = 0;
    uint32_t certificateEntryOffset = 0; // file offset of its directory entry
    uint32_t signatureRecordOffset = 0;  // the uninstaller's signature record; 0: none

    bool CertificateEndsFile() const;
};

struct PackageHeader {
    uint32_t magic = 0;
    String version; // narrow, as read
    uint32_t ProductFlags2 = 0;
    uint32_t settingsSize = 0;
    uint32_t settingsKey = 0;
    uint32_t stubChecksum = 0;
    int32_t packageLength = 0;
    int32_t recordCount = 0;
    int32_t dataLength = 0;
    uint32_t dataChecksum = 0;
    bool hasCipherKey = false;
    uint8_t cipherKey[8] = {};
    uint32_t settingsOffset = 0; // within the section
    uint32_t dataStart = 0;      // within the section: end of the settings block
};

// What the uninstaller is written from.
struct UninstallerImage {
    bool wholeFile = true; // copy the installer itself
    String bytes;          // otherwise: the executable without its package
    int64_t length = 0;
};

// The data-area read that failed (the engine shows its size and offset).
struct FailedRead {
    int64_t size = 0;
    int64_t offset = 0;
};

// A decoded block on the record queue. Its buffer is used again for a later
// block, so it may be longer than what the block holds.
struct DecodedBlock {
    BlockBuffer bytes;
    int32_t length = 0;
};

// A stored block's head as read at the block cursor, and where the cursor and
// the bytes left stand after it.
struct StoredHead {
    int32_t storedSize = 0;
    uint32_t checksum = 0;
    int64_t cursorAfter = 0;
    int64_t leftAfter = 0; // after the whole block; on a failure, where it failed
    FailedRead failedRead;
};

class BlockWorkers;

class PackageReader {
  public:
    explicit PackageReader(ExecutableImage& image) : image_(image) {}
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // 0, kPackageMissing, or 9, 10, 43, 44, 53, 54, 64.
    int Locate();
    // 0, kPackageVersionMismatch (Header().version holds what was read), or
    // 20, 22, 27, 28, 29, 45, 49.
    int ReadHeader();
    // Deciphers or descrambles and inflates the settings block into `out`.
    // 0 or 47; a failed decipher gives an empty stream (the checksum then fails).
    int DecodeSettingsBlock(PackageStream& out);
    // The settings' HeaderCheck field against this header's ProductFlags2,
    // record count, record sizes and cipher key (header_check.h). Damaged is
    // the corrupt-package error kErrorHeaderCheck.
    HeaderCheckState CheckHeaderFields(const uint8_t field[kHeaderCheckSize]) const;
    // After the settings are decoded. checkStub: pf::kCheckStubChecksum.
    // 0, or 35, 40, 42, 58.
    int BuildUninstallerImage(bool checkStub, bool dataBeyondImage, UninstallerImage* out);

    // beyondImage: the DataBeyondImage setting; compressedBlocks:
    // pf::kCompressedBlocks. 0, kPackageDataReadFailed (see LastFailedRead),
    // or 46, 50, 55.
    int OpenDataArea(bool beyondImage, bool compressedBlocks);
    // The next record's bytes. Called once per record, in order. 0,
    // kPackageDataReadFailed, or 56, 57, 59, 60, 61, 62, 63.
    int NextFileRecord(String* out);
    // NextFileRecord with its fields parsed against the record's listed size;
    // adds 51, 70, 71, 72, 100.
    int ReadFileRecord(FileRecord* out);
    // ReadFileRecord, except that a record whose data is larger than
    // kStreamedDataAbove comes with its fields only (out->streamed): its data
    // is then read with ReadRecordData as it is written, never held whole.
    int BeginFileRecord(FileRecord* out);
    // The next n bytes of the streamed record's data (n at most what is left).
    // 0 or an error of NextFileRecord.
    int ReadRecordData(uint8_t* dst, int32_t n);
    // The streamed record's data not read yet (skipped), its checksum (100)
    // and the rest of the record. Nothing to do after a record not streamed.
    int EndRecordData();
    // After the last record: 0, 80 (data left) or 83 (queued bytes left).
    int FinishDataArea() const;

    // Stored blocks are checked, deciphered and inflated on up to `threads`
    // worker threads, a few blocks ahead of the record that needs them; 0
    // (the default) decodes each on the calling thread when it is needed.
    // Errors and statuses come in the same order either way. Before
    // OpenDataArea.
    void SetDecodeThreads(int32_t threads) {
        decodeThreads_ = threads < 0 ? 0 : threads > 16 ? 16 : threads;
    }
    // Ends the worker threads (after the last record; also on destruction).
    void StopDecoding();

    // Lower bounds on decoded sizes (tests); 0 keeps the default.
    void SetDecodeLimits(int32_t settings, int32_t block) {
        if (settings > 0) settingsLimit_ = settings;
        if (block > 0) blockLimit_ = block;
    }

    // Called each time a stored block is loaded (the engine shows a status).
    void SetBlockLoadHook(void (*hook)(void* context), void* context) {
        blockHook_ = hook;
        blockHookContext_ = context;
    }

    const PeLayout& Layout() const { return layout_; }
    // The uninstaller's signature record, when signatureRecordOffset is set.
    const String& SignatureRecord() const { return signatureRecord_; }
    const PackageHeader& Header() const { return header_; }
    int32_t RecordSize(int32_t index) const;
    int32_t RecordsRead() const { return recordsRead_; }
    const FailedRead& LastFailedRead() const { return failedRead_; }
    // The section's bytes (header, settings, data in the image).
    const uint8_t* Section() const { return section_; }
    uint32_t SectionSize() const { return sectionSize_; }

  private:
    int ReadSectionEntry(uint32_t index, bool* isPackage);
    void FindCertificate();
    int FindSignatureRecord();
    void AppendSignature(String& buffer);
    int ReadHeaderFields();
    int CheckDataInImage();
    int CheckDataBeyondImage();
    int CheckDataChecksum(int64_t start, int64_t length);
    int ReadData(int64_t offset, void* dst, size_t length);
    int ReadStoredBlock(int64_t cursor, int64_t left, BlockBuffer& stored, StoredHead* head);
    int DecodeBlock(BlockBuffer& stored, const StoredHead& head, DecodedBlock& out);
    void QueueBlock(DecodedBlock& block);
    int FinishBlock(StoredHead& head, int error, DecodedBlock& block);
    void Recycle(BlockBuffer& bytes);
    void DropFront();
    int LoadBlock();
    int LoadBlockAhead();
    void ScheduleAhead();
    void DrainAhead();
    static void DecodeJob(void* reader, int32_t slot);
    bool TakeRecord(String* out, int* error);
    int Pull(uint8_t* dst, int64_t n);
    bool BeginGathering(String* out);
    bool Gather(String* out);
    int AppendTrailer(String& buffer, bool dataBeyondImage);
    int RewriteHeaders(String& buffer);

    ExecutableImage& image_;
    PeLayout layout_;
    String signatureRecord_;
    PackageHeader header_;
    Blowfish cipher_;
    const uint8_t* section_ = nullptr;
    uint32_t sectionSize_ = 0;
    const uint8_t* recordSizes_ = nullptr; // inside the section
    bool compressedBlocks_ = false;
    int32_t settingsLimit_ = kMaxDecodedSettings;
    int32_t blockLimit_ = kMaxDecodedBlock;

    // Data area.
    bool dataOpen_ = false;
    bool dataBeyondImage_ = false;
    int64_t dataFileOffset_ = 0; // where the data area starts in the file
    int64_t cursor_ = 0;         // next stored block, from the data area's start
    int64_t bytesLeft_ = 0;
    Vector<DecodedBlock> queue_;
    int32_t queueOffset_ = 0;    // read position in queue_[0]
    int64_t queuedBytes_ = 0;    // unread bytes in the queue
    int32_t gathered_ = 0;       // bytes of the record being gathered
    BlockBuffer stored_;         // the stored bytes of the block being loaded
    Lock spareLock_;             // spare buffers are taken by the workers too
    Vector<BlockBuffer> spares_; // buffers of queue blocks already read

    // Decoding ahead: a ring of blocks read at the scan cursor, each decoded by
    // a worker, taken in order by LoadBlockAhead.
    struct AheadSlot;
    int32_t decodeThreads_ = 0;
    BlockWorkers* workers_ = nullptr;
    AheadSlot* ahead_ = nullptr;
    int32_t aheadSlots_ = 0;
    int32_t aheadFirst_ = 0;
    int32_t aheadCount_ = 0;
    int64_t aheadStored_ = 0; // stored bytes read ahead and not yet taken
    int64_t scanCursor_ = 0;
    int64_t scanLeft_ = 0;
    int scanError_ = 0; // where scanning stopped; given again once reached
    int32_t recordsRead_ = 0;
    FailedRead failedRead_;

    // The record being streamed: its data read from the head first, then from
    // the queue; the bytes of the record still queued after the head.
    bool streaming_ = false;
    String streamHead_;
    int32_t streamHeadUsed_ = 0;
    int32_t dataLeft_ = 0;
    int64_t recordRest_ = 0;
    uint32_t streamedChecksum_ = 0;
    ChecksumStream streamSum_;

    void (*blockHook_)(void*) = nullptr;
    void* blockHookContext_ = nullptr;
};

} // namespace vd
