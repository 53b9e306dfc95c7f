// The data area: its length and checksum, the stored blocks and the record
// queue that delivers the file records in order.
#include <string.h>

#include "core/alloc.h"
#include "package/checksum.h"
#include "package/inflate.h"
#include "package/package_reader.h"

namespace vd {
namespace {

constexpr size_t kCheckChunk = 1 << 20;

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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
    const bool signedFile = layout_.CertificateEndsFile() && layout_.certificateOffset >= start;
    if (signedFile) end = layout_.certificateOffset;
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

int PackageReader::OpenDataArea(bool beyondImage, bool compressedBlocks) {
    dataBeyondImage_ = beyondImage;
    compressedBlocks_ = compressedBlocks;
    queue_.Clear();
    queueOffset_ = 0;
    queuedBytes_ = 0;
    recordsRead_ = 0;
    if (int error = beyondImage ? CheckDataBeyondImage() : CheckDataInImage()) return error;
    cursor_ = 0;
    bytesLeft_ = header_.dataLength;
    dataOpen_ = true;
    return 0;
}

int PackageReader::ReadData(int64_t offset, void* dst, size_t length) {
    if (image_.ReadAt(dataFileOffset_ + offset, dst, length)) return 0;
    failedRead_ = {int64_t(length), dataFileOffset_ + offset};
    return kPackageDataReadFailed;
}

// Reads, checks and decodes the next stored block onto the queue.
int PackageReader::LoadBlock() {
    if (blockHook_) blockHook_(blockHookContext_);
    if (bytesLeft_ < 8) return kErrorBlockTooLarge; // nothing (whole) left to load
    uint8_t head[8];
    if (int error = ReadData(cursor_, head, 8)) return error;
    const int32_t storedSize = int32_t(LoadLe32(head));
    bytesLeft_ -= 4;
    if (storedSize <= 0) return kErrorStoredSize;
    bytesLeft_ -= 4;
    if (storedSize > bytesLeft_) return kErrorBlockTooLarge;
    // Stored bytes are at most the decoded content plus zlib's expansion of
    // incompressible data (well under 1/64) and the cipher's padding.
    if (storedSize > int64_t(blockLimit_) + blockLimit_ / 64 + 64) return kErrorStoredBlockTooLong;

    // The stored bytes go to a buffer kept from block to block; only what is
    // queued gets memory of its own.
    if (stored_.Length() < storedSize) stored_.SetLengthExact(storedSize);
    uint8_t* stored = reinterpret_cast<uint8_t*>(stored_.Data());
    if (int error = ReadData(cursor_ + 8, stored, size_t(storedSize))) return error;
    if (PackageChecksum(stored, size_t(storedSize)) != LoadLe32(head + 4))
        return kErrorBlockChecksum;
    int32_t plain = storedSize;
    if (header_.hasCipherKey) {
        // A block that does not decipher adds nothing; the record checks that
        // follow report the damage.
        size_t deciphered = 0;
        plain = DecipherBuffer(cipher_, stored, size_t(storedSize), &deciphered)
                    ? int32_t(deciphered)
                    : 0;
    }
    String block;
    if (!compressedBlocks_)
        block = String::FromBytes(stored, plain);
    else if (!InflateBlock(stored, plain, block, blockLimit_))
        return kErrorBlockInflate;
    cursor_ += 8 + int64_t(storedSize);
    bytesLeft_ -= storedSize;
    if (!block.IsEmpty()) {
        queuedBytes_ += block.Length();
        queue_.Append(static_cast<String&&>(block));
    }
    return 0;
}

// Takes the next record when it is wholly queued. False with *error 0 means
// another block is needed.
bool PackageReader::TakeRecord(String* out, int* error) {
    *error = 0;
    while (!queue_.IsEmpty() && queueOffset_ == queue_[0].Length()) {
        queue_.Remove(0);
        queueOffset_ = 0;
    }
    if (queue_.IsEmpty()) return false;
    const String& front = queue_[0];
    const int32_t avail = front.Length() - queueOffset_;
    if (avail < 4) {
        *error = kErrorSplitRecordLength; // no later block can complete it
        return false;
    }
    const uint32_t length = LoadLe32(front.Bytes() + queueOffset_);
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
        if (queueOffset_ == queue_[0].Length()) {
            queue_.Remove(0);
            queueOffset_ = 0;
        }
        const String& block = queue_[0];
        int32_t n = block.Length() - queueOffset_;
        if (n > int32_t(length) - done) n = int32_t(length) - done;
        memcpy(out->Data() + done, block.Bytes() + queueOffset_, size_t(n));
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
    const String& front = queue_[0];
    const int64_t length = LoadLe32(front.Bytes() + queueOffset_);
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
        const String& block = queue_[0];
        int32_t n = block.Length() - queueOffset_;
        if (n > length - gathered_) n = length - gathered_;
        memcpy(out->Data() + gathered_, block.Bytes() + queueOffset_, size_t(n));
        queueOffset_ += n;
        queuedBytes_ -= n;
        gathered_ += n;
        if (queueOffset_ == block.Length()) {
            queue_.Remove(0);
            queueOffset_ = 0;
        }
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

int PackageReader::FinishDataArea() const {
    if (bytesLeft_ != 0) return kErrorDataLeft;
    if (queuedBytes_ != 0) return kErrorQueueLeft;
    return 0;
}

} // namespace vd
