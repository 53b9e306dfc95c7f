// The data area: its length and checksum, the stored blocks and the record
// queue that delivers the file records in order.
#include <string.h>

#include "core/alloc.h"
#include "core/bytes.h"
#include "package/block_workers.h"
#include "package/checksum.h"
#include "package/inflate.h"
#include "package/package_reader.h"

namespace vd {
namespace {

constexpr size_t kCheckChunk = 1 << 20;

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

} // namespace

// The data in the image is read from the file like the data beyond it: every
// page of the mapped image that is touched stays in the process's memory to
// its end, so a package of many files would cost its whole size.
int PackageReader::CheckDataInImage() {
    const int64_t length = int64_t(header_.packageLength) - header_.dataStart;
    if (length != header_.dataLength) return kErrorDataAreaLength;
    if (int64_t(header_.packageLength) > sectionSize_) return kErrorDataOutsideSection;
    dataFileOffset_ = int64_t(layout_.fileOffset) + header_.dataStart;
    return CheckDataChecksum(dataFileOffset_, length);
}

// One pass over the file in chunks: the whole area is never held at once.
int PackageReader::CheckDataChecksum(int64_t start, int64_t length) {
    String chunk;
    chunk.SetLengthExact(int32_t(length < int64_t(kCheckChunk) ? length : kCheckChunk));
    ChecksumStream sum;
    for (int64_t done = 0; done < length;) {
        const size_t n = size_t(length - done < chunk.Length() ? length - done : chunk.Length());
        if (!image_.ReadAt(start + done, chunk.Data(), n)) {
            failedRead_ = {header_.dataLength, start};
            return kPackageDataReadFailed;
        }
        sum.Add(chunk.Bytes(), n);
        done += int64_t(n);
    }
    return sum.Finish() == header_.dataChecksum ? 0 : kErrorDataChecksum;
}

int PackageReader::CheckDataBeyondImage() {
    const int64_t start = int64_t(layout_.fileOffset) + header_.dataStart;
    int64_t end = layout_.fileSize;
    bool signedFile = layout_.CertificateEndsFile() && layout_.certificateOffset >= start;
    if (signedFile) end = layout_.certificateOffset;
    // The uninstaller's signature record follows the data directly.
    if (layout_.signatureRecordOffset >= start) {
        end = layout_.signatureRecordOffset;
        signedFile = false;
    }
    int64_t length = end - start;
    if (signedFile && length > header_.dataLength && length - header_.dataLength < 8) {
        // Signing tools align the certificate to 8 bytes with zeros.
        uint8_t pad[8];
        const size_t n = size_t(length - header_.dataLength);
        if (image_.ReadAt(start + header_.dataLength, pad, n) && AllZero(pad, n))
            length = header_.dataLength;
    }
    if (length != header_.dataLength) return kErrorDataAreaLength;

    dataFileOffset_ = start;
    return CheckDataChecksum(start, length);
}

// Blocks read ahead stay under this many stored bytes (at least one block is
// always read), so decoding ahead adds a few megabytes whatever the blocks hold.
constexpr int64_t kAheadBudget = 3 << 20;
// Buffers of read blocks kept for later blocks.
constexpr int32_t kMostSpares = 2;

struct PackageReader::AheadSlot {
    int error = 0;
    bool decoding = false; // with a worker until BlockWorkers::Wait
    StoredHead head;
    BlockBuffer stored;
    DecodedBlock decoded;
};

PackageReader::~PackageReader() {
    StopDecoding();
}

void PackageReader::StopDecoding() {
    DrainAhead();
    delete workers_;
    workers_ = nullptr;
    delete[] ahead_;
    ahead_ = nullptr;
    aheadSlots_ = aheadFirst_ = aheadCount_ = 0;
}

// Waits for every block still with a worker and forgets what was read ahead.
void PackageReader::DrainAhead() {
    for (int32_t i = 0; i < aheadCount_; i++) {
        const int32_t index = (aheadFirst_ + i) % aheadSlots_;
        if (ahead_[index].decoding) workers_->Wait(index);
        ahead_[index].decoding = false;
        Recycle(ahead_[index].decoded.bytes);
    }
    aheadFirst_ = aheadCount_ = 0;
    aheadStored_ = 0;
}

int PackageReader::OpenDataArea(bool beyondImage, bool compressedBlocks) {
    DrainAhead();
    dataBeyondImage_ = beyondImage;
    compressedBlocks_ = compressedBlocks;
    queue_.Clear();
    queueOffset_ = 0;
    queuedBytes_ = 0;
    recordsRead_ = 0;
    if (int error = beyondImage ? CheckDataBeyondImage() : CheckDataInImage()) return error;
    cursor_ = 0;
    bytesLeft_ = header_.dataLength;
    scanCursor_ = 0;
    scanLeft_ = header_.dataLength;
    scanError_ = 0;
    if (decodeThreads_ > 0 && !workers_) {
        // One block more than workers: the records take one while each
        // worker decodes another.
        const int32_t slots = decodeThreads_ + 1; // 2 to 17
        ahead_ = new AheadSlot[uint32_t(slots) & 31];
        aheadSlots_ = slots;
        workers_ = new BlockWorkers;
        if (!workers_->Start(decodeThreads_, slots, &PackageReader::DecodeJob, this))
            StopDecoding(); // decoded here, as they are needed
    }
    dataOpen_ = true;
    return 0;
}

int PackageReader::ReadData(int64_t offset, void* dst, size_t length) {
    if (image_.ReadAt(dataFileOffset_ + offset, dst, length)) return 0;
    failedRead_ = {int64_t(length), dataFileOffset_ + offset};
    return kPackageDataReadFailed;
}

// Reads the block at `cursor` with `left` bytes of the data area left from
// there: its head with the checks on it, then its stored bytes.
int PackageReader::ReadStoredBlock(int64_t cursor, int64_t left, BlockBuffer& stored,
                                   StoredHead* head) {
    head->cursorAfter = cursor;
    head->leftAfter = left;
    if (left < 8) return kErrorBlockTooLarge; // nothing (whole) left to load
    uint8_t bytes[8];
    if (!image_.ReadAt(dataFileOffset_ + cursor, bytes, 8)) {
        head->failedRead = {8, dataFileOffset_ + cursor};
        return kPackageDataReadFailed;
    }
    const int32_t storedSize = int32_t(LoadLe32(bytes));
    head->storedSize = storedSize;
    head->checksum = LoadLe32(bytes + 4);
    head->leftAfter = left - 4;
    if (storedSize <= 0) return kErrorStoredSize;
    head->leftAfter = left - 8;
    if (storedSize > left - 8) return kErrorBlockTooLarge;
    // Stored bytes are at most the decoded content plus zlib's expansion of
    // incompressible data (well under 1/64) and the cipher's padding.
    if (storedSize > int64_t(blockLimit_) + blockLimit_ / 64 + 64) return kErrorStoredBlockTooLong;
    stored.Reserve(storedSize, 0, true);
    if (!image_.ReadAt(dataFileOffset_ + cursor + 8, stored.Data(), size_t(storedSize))) {
        head->failedRead = {int64_t(storedSize), dataFileOffset_ + cursor + 8};
        return kPackageDataReadFailed;
    }
    head->cursorAfter = cursor + 8 + storedSize;
    head->leftAfter = left - 8 - storedSize;
    return 0;
}

// Checks, deciphers and inflates stored bytes into `out`; runs on the workers
// too, so it touches nothing but its arguments and the spare buffers.
int PackageReader::DecodeBlock(BlockBuffer& stored, const StoredHead& head, DecodedBlock& out) {
    uint8_t* bytes = stored.Data();
    const int32_t storedSize = head.storedSize;
    if (PackageChecksum(bytes, size_t(storedSize)) != head.checksum) return kErrorBlockChecksum;
    int32_t plain = storedSize;
    if (header_.hasCipherKey) {
        // A block that does not decipher adds nothing; the record checks that
        // follow report the damage.
        size_t deciphered = 0;
        plain = DecipherBuffer(cipher_, bytes, size_t(storedSize), &deciphered)
                    ? int32_t(deciphered)
                    : 0;
    }
    if (out.bytes.IsEmpty()) {
        LockGuard guard(spareLock_);
        if (!spares_.IsEmpty()) {
            out.bytes.Swap(spares_.Last());
            spares_.Remove(spares_.Count() - 1);
        }
    }
    out.length = 0;
    if (!compressedBlocks_) {
        // The stored buffer becomes the block; the spare one is read into next.
        out.bytes.Swap(stored);
        out.length = plain;
        return 0;
    }
    return InflateInto(bytes, plain, out.bytes, &out.length, blockLimit_) ? 0 : kErrorBlockInflate;
}

void PackageReader::DecodeJob(void* reader, int32_t slot) {
    PackageReader* self = static_cast<PackageReader*>(reader);
    AheadSlot& s = self->ahead_[slot];
    s.error = self->DecodeBlock(s.stored, s.head, s.decoded);
}

// A read block's buffer, kept for a later block (a few at most).
void PackageReader::Recycle(BlockBuffer& bytes) {
    if (bytes.IsEmpty()) return;
    LockGuard guard(spareLock_);
    if (spares_.Count() < kMostSpares) spares_.Append().Swap(bytes);
    bytes.Free();
}

void PackageReader::QueueBlock(DecodedBlock& block) {
    if (block.length <= 0) return Recycle(block.bytes);
    queuedBytes_ += block.length;
    DecodedBlock& queued = queue_.Append();
    queued.bytes.Swap(block.bytes);
    queued.length = block.length;
    block.length = 0;
}

// Moves the cursor past a loaded block and queues what it holds; a block that
// was read whole but failed to decode is not passed.
int PackageReader::FinishBlock(StoredHead& head, int error, DecodedBlock& block) {
    if (error == kPackageDataReadFailed) failedRead_ = head.failedRead;
    if (error && head.cursorAfter != cursor_) {
        head.cursorAfter = cursor_;
        head.leftAfter += head.storedSize;
    }
    cursor_ = head.cursorAfter;
    bytesLeft_ = head.leftAfter;
    if (!error) QueueBlock(block);
    return error;
}

// Reads, checks and decodes the next stored block onto the queue.
int PackageReader::LoadBlock() {
    if (blockHook_) blockHook_(blockHookContext_);
    if (workers_) return LoadBlockAhead();
    StoredHead head;
    DecodedBlock block;
    int error = ReadStoredBlock(cursor_, bytesLeft_, stored_, &head);
    if (!error) error = DecodeBlock(stored_, head, block);
    return FinishBlock(head, error, block);
}

// Fills the ring: blocks are read here, in order, and decoded by the workers.
// Scanning stops at the first block that cannot be read or fails its head
// checks; that error is given when the records reach that block.
void PackageReader::ScheduleAhead() {
    while (!scanError_ && aheadCount_ < aheadSlots_ &&
           (aheadCount_ == 0 || aheadStored_ < kAheadBudget)) {
        const int32_t index = (aheadFirst_ + aheadCount_) % aheadSlots_;
        AheadSlot& s = ahead_[index];
        s.error = ReadStoredBlock(scanCursor_, scanLeft_, s.stored, &s.head);
        aheadCount_++;
        if (s.error) {
            scanError_ = s.error;
            return;
        }
        scanCursor_ = s.head.cursorAfter;
        scanLeft_ = s.head.leftAfter;
        aheadStored_ += s.head.storedSize;
        s.decoding = true;
        workers_->Submit(index);
    }
}

int PackageReader::LoadBlockAhead() {
    ScheduleAhead();
    if (aheadCount_ == 0) return scanError_; // scanning stopped there before
    const int32_t index = aheadFirst_;
    AheadSlot& s = ahead_[index];
    if (s.decoding) {
        workers_->Wait(index);
        // A block whose decoding crashed is as damaged as one that cannot be inflated.
        if (workers_->Faulted(index)) s.error = kErrorBlockInflate;
        s.decoding = false;
        aheadStored_ -= s.head.storedSize;
    }
    aheadFirst_ = (aheadFirst_ + 1) % aheadSlots_;
    aheadCount_--;
    if (int error = FinishBlock(s.head, s.error, s.decoded)) {
        // Nothing after a failed block is given; the next call fails alike.
        DrainAhead();
        scanError_ = error;
        return error;
    }
    ScheduleAhead();
    return 0;
}

// The front block is read: its buffer serves a later block.
void PackageReader::DropFront() {
    Recycle(queue_[0].bytes);
    queue_.Remove(0);
    queueOffset_ = 0;
}

// Takes the next record when it is wholly queued. False with *error 0 means
// another block is needed.
bool PackageReader::TakeRecord(String* out, int* error) {
    *error = 0;
    while (!queue_.IsEmpty() && queueOffset_ == queue_[0].length)
        DropFront();
    if (queue_.IsEmpty()) return false;
    const DecodedBlock& front = queue_[0];
    const int32_t avail = front.length - queueOffset_;
    if (avail < 4) {
        *error = kErrorSplitRecordLength; // no later block can complete it
        return false;
    }
    const uint32_t length = LoadLe32(front.bytes.Bytes() + queueOffset_);
    if (length > uint32_t(kMaxRecordLength)) {
        *error = kErrorRecordTooLong;
        return false;
    }
    if (queuedBytes_ - 4 < int64_t(length)) return false;

    queueOffset_ += 4;
    queuedBytes_ -= 4 + int64_t(length);
    out->Clear();
    out->SetLengthExact(int32_t(length));
    for (int32_t done = 0; done < int32_t(length);) {
        if (queueOffset_ == queue_[0].length) DropFront();
        const DecodedBlock& block = queue_[0];
        int32_t n = block.length - queueOffset_;
        if (n > int32_t(length) - done) n = int32_t(length) - done;
        memcpy(out->Data() + done, block.bytes.Bytes() + queueOffset_, size_t(n));
        queueOffset_ += n;
        done += n;
    }
    return true;
}

// A record that continues past the queued blocks is gathered into *out as its
// blocks arrive, rather than queued whole and then copied: a large file is
// then held once, not twice. Only when the data left can plausibly hold it
// (deflate expands at most about 1032 times) and its buffer can be had;
// otherwise the queue finds the damage as before.
bool PackageReader::BeginGathering(String* out) {
    const int64_t length = LoadLe32(queue_[0].bytes.Bytes() + queueOffset_);
    const int64_t most = queuedBytes_ - 4 + bytesLeft_ * (compressedBlocks_ ? 1032 : 1);
    if (length > most) return false;
    void* probe = MayAlloc(nullptr, size_t(length) + 2);
    if (!probe) return false;
    FreeMemory(probe);
    queueOffset_ += 4;
    queuedBytes_ -= 4;
    out->SetLengthExact(int32_t(length));
    gathered_ = 0;
    return true;
}

// Moves queued bytes into the record being gathered; true once it is whole.
bool PackageReader::Gather(String* out) {
    const int32_t length = out->Length();
    while (gathered_ < length && !queue_.IsEmpty()) {
        const DecodedBlock& block = queue_[0];
        int32_t n = block.length - queueOffset_;
        if (n > length - gathered_) n = length - gathered_;
        memcpy(out->Data() + gathered_, block.bytes.Bytes() + queueOffset_, size_t(n));
        queueOffset_ += n;
        queuedBytes_ -= n;
        gathered_ += n;
        if (queueOffset_ == block.length) DropFront();
    }
    return gathered_ == length;
}

int PackageReader::NextFileRecord(String* out) {
    out->Clear();
    if (!dataOpen_) return kErrorBlockTooLarge;
    bool gathering = false;
    for (;;) {
        int error = 0;
        if (gathering) {
            if (Gather(out)) return 0;
        } else {
            if (TakeRecord(out, &error)) return 0;
            if (error) return error;
            if (!queue_.IsEmpty() && BeginGathering(out)) {
                gathering = true;
                if (Gather(out)) return 0;
            }
        }
        if ((error = LoadBlock())) {
            if (gathering) out->Clear();
            return error;
        }
    }
}

int PackageReader::ReadFileRecord(FileRecord* out) {
    String bytes;
    const int32_t size = RecordSize(recordsRead_);
    if (int error = NextFileRecord(&bytes)) return error;
    ++recordsRead_;
    return ParseFileRecord(static_cast<String&&>(bytes), size, out);
}

// Moves n bytes of the queue to dst (null: skips them), loading blocks as needed.
int PackageReader::Pull(uint8_t* dst, int64_t n) {
    while (n > 0) {
        while (!queue_.IsEmpty() && queueOffset_ == queue_[0].length)
            DropFront();
        if (queue_.IsEmpty()) {
            if (int error = LoadBlock()) return error;
            continue;
        }
        const DecodedBlock& block = queue_[0];
        int32_t take = block.length - queueOffset_;
        if (take > n) take = int32_t(n);
        if (dst) {
            memcpy(dst, block.bytes.Bytes() + queueOffset_, size_t(take));
            dst += take;
        }
        queueOffset_ += take;
        queuedBytes_ -= take;
        n -= take;
    }
    return 0;
}

int PackageReader::BeginFileRecord(FileRecord* out) {
    const int32_t size = RecordSize(recordsRead_);
    if (size <= kStreamedDataAbove) return ReadFileRecord(out);
    if (!dataOpen_) return kErrorBlockTooLarge;
    // The length prefix, which lies wholly in one block.
    for (;;) {
        while (!queue_.IsEmpty() && queueOffset_ == queue_[0].length)
            DropFront();
        if (!queue_.IsEmpty()) break;
        if (int error = LoadBlock()) return error;
    }
    if (queue_[0].length - queueOffset_ < 4) return kErrorSplitRecordLength;
    const uint32_t length = LoadLe32(queue_[0].bytes.Bytes() + queueOffset_);
    if (length > uint32_t(kMaxRecordLength)) return kErrorRecordTooLong;
    queueOffset_ += 4;
    queuedBytes_ -= 4;
    ++recordsRead_;
    // The fields come first and are far shorter than this.
    const int32_t head =
        int32_t(length) < kMaxRecordFieldBytes ? int32_t(length) : kMaxRecordFieldBytes;
    streamHead_.Clear();
    streamHead_.SetLengthExact(head);
    if (int error = Pull(reinterpret_cast<uint8_t*>(streamHead_.Data()), head)) return error;
    if (int error = ParseFileRecordHead(streamHead_, size, int32_t(length), out)) return error;
    out->bytes = String::FromBytes(streamHead_.Bytes(), out->dataOffset);
    streaming_ = true;
    streamHeadUsed_ = out->dataOffset;
    dataLeft_ = size;
    recordRest_ = int64_t(length) - head;
    streamSum_ = ChecksumStream();
    return 0;
}

int PackageReader::ReadRecordData(uint8_t* dst, int32_t n) {
    if (!streaming_ || n < 0 || n > dataLeft_) return kErrorRecordOverrun;
    dataLeft_ -= n;
    const int32_t fromHead =
        n < streamHead_.Length() - streamHeadUsed_ ? n : streamHead_.Length() - streamHeadUsed_;
    if (fromHead > 0) {
        if (dst) memcpy(dst, streamHead_.Bytes() + streamHeadUsed_, size_t(fromHead));
        streamHeadUsed_ += fromHead;
    }
    const int32_t rest = n - fromHead;
    if (int error = Pull(dst ? dst + fromHead : nullptr, rest)) return error;
    recordRest_ -= rest;
    if (dst) streamSum_.Add(dst, size_t(n));
    return 0;
}

int PackageReader::EndRecordData() {
    if (!streaming_) return 0;
    // What the file loop did not write is read all the same: its checksum covers it.
    uint8_t chunk[4096];
    while (dataLeft_ > 0) {
        const int32_t n = dataLeft_ < int32_t(sizeof chunk) ? dataLeft_ : int32_t(sizeof chunk);
        if (int error = ReadRecordData(chunk, n)) return error;
    }
    streaming_ = false;
    streamHead_.Clear();
    uint8_t stored[4];
    if (int error = Pull(stored, 4)) return error;
    if (int error = Pull(nullptr, recordRest_ - 4)) return error;
    return LoadLe32(stored) == streamSum_.Finish() ? 0 : kErrorFileChecksum;
}

int PackageReader::FinishDataArea() const {
    if (bytesLeft_ != 0) return kErrorDataLeft;
    if (queuedBytes_ != 0) return kErrorQueueLeft;
    return 0;
}

} // namespace vd
