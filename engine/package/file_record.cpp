/*
 * Turns the bytes of one file record into a FileRecord. A cursor reads the leading fields in
 * stored order and refuses to pass the end; the file's data follows them, then a 4-byte checksum.
 * A whole record goes through ParseFileRecord, which checks that sum, while a streamed one has
 * only its head parsed here. The data size is not among the fields: the caller supplies it.
 */
#include "package/file_record.h"

#include <string.h>

#include "package/checksum.h"

namespace vd {

bool IsValidFileKind(uint32_t kind) {
    return kind <= 12 && kind != 2 && kind != 3;
}

bool IsRemovableKind(FileKind kind) {
    switch (kind) {
    case FileKind::Program:
    case FileKind::AutoStart:
    case FileKind::Versioned:
    case FileKind::DriverInf:
    case FileKind::MsiPackage:
    case FileKind::ControlPanelApplet:
        return true;
    default:
        return false;
    }
}

const char* FileKindName(uint32_t kind) {
    // Indexed by the kind's value, so the order is fixed: the "?" entries hold places 2 and 3,
    // which IsValidFileKind refuses, and keep "Font" at 4.
    static const char* const kNames[] = {"Program",
                                         "Shared",
                                         "?",
                                         "?",
                                         "Font",
                                         "AutoStart",
                                         "System",
                                         "SystemComServer",
                                         "SystemTypeLibrary",
                                         "Versioned",
                                         "DriverInf",
                                         "MsiPackage",
                                         "ControlPanelApplet"};
    return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

OverwriteMode OverwriteModeOf(uint32_t flags) {
    const uint32_t mode = flags & kRecordOverwriteMask;
    // Values from 20 up within the mask fall back to ByKind instead of being cast.
    return mode >= 20 ? OverwriteMode::ByKind : OverwriteMode(mode);
}

namespace {

// Reads the fields of one record, refusing anything past its end.
class RecordCursor {
  public:
    RecordCursor(const uint8_t* data, int32_t length) : data_(data), length_(length) {}

    bool U32(uint32_t* out) {
        if (length_ - pos_ < 4) return false;
        const uint8_t* p = data_ + pos_;
        *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        pos_ += 4;
        return true;
    }

    // Text up to a zero byte, which must lie inside the record.
    bool Text(String* out) {
        // With no bytes left the search length is 0, so memchr finds nothing and the field is
        // refused.
        const void* zero = memchr(data_ + pos_, 0, size_t(length_ - pos_));
        if (!zero) return false;
        const int32_t n = int32_t(static_cast<const uint8_t*>(zero) - (data_ + pos_));
        out->Assign(reinterpret_cast<const char*>(data_ + pos_), n);
        // Steps over the zero byte too: "abc" gives n = 3 and moves on by 4.
        pos_ += n + 1;
        return true;
    }

    bool Stamp(DateTime* out) {
        if (length_ - pos_ < 24) return false;
        *out = DateTimeFromBytes(data_ + pos_);
        pos_ += 24;
        return true;
    }

    bool Skip(int32_t n) {
        if (length_ - pos_ < n) return false;
        pos_ += n;
        return true;
    }

    int32_t Position() const { return pos_; }

  private:
    const uint8_t* data_;
    int32_t length_;
    int32_t pos_ = 0;
};

// Each read starts where the last one ended, so this order is the stored layout.
bool ReadLeadingFields(RecordCursor& in, FileRecord* r) {
    if (!in.Text(&r->name) || !in.U32(&r->kind) || !in.U32(&r->flags) || !in.U32(&r->attributes) ||
        !in.Stamp(&r->stamp) || !in.Text(&r->info))
        return false;
    if (r->HasShortcutFields() && !in.Text(&r->iconPath)) return false;
    if (!in.Text(&r->arguments) || !in.Text(&r->destination) || !in.Text(&r->workingFolder))
        return false;
    return !r->HasMsiLevel() || in.U32(&r->msiLevel);
}

} // namespace

// The bytes may be just the start of the record, as long as they hold all the fields; recordLength
// is the length of the whole.
int ParseFileRecordHead(const String& bytes, int32_t dataSize, int32_t recordLength,
                        FileRecord* out) {
    *out = FileRecord();
    RecordCursor in(bytes.Bytes(), bytes.Length());
    if (!ReadLeadingFields(in, out)) return kErrorRecordOverrun;
    if (out->name.IsEmpty()) return kErrorEmptyFileName;
    if (dataSize < 0) return kErrorNegativeFileSize;
    if (dataSize > kMaxFileDataSize) return kErrorFileTooLarge;
    out->dataOffset = in.Position();
    out->dataSize = dataSize;
    // Needs room for the data and its checksum: with 100 bytes and the data at 60, a size of 36
    // passes and 37 is refused. The 64-bit sums cannot overflow.
    if (int64_t(recordLength) - out->dataOffset < int64_t(dataSize) + 4) return kErrorRecordOverrun;
    out->streamed = true;
    return 0;
}

int ParseFileRecord(String&& bytes, int32_t dataSize, FileRecord* out) {
    const int error = ParseFileRecordHead(bytes, dataSize, bytes.Length(), out);
    // Handed over before the error test, so out takes the bytes of a refused record as well.
    out->bytes = static_cast<String&&>(bytes);
    if (error) return error;
    out->streamed = false;
    // The head's length check guarantees these four bytes after the data.
    const uint8_t* sum = out->Data() + dataSize;
    out->dataChecksum =
        uint32_t(sum[0]) | uint32_t(sum[1]) << 8 | uint32_t(sum[2]) << 16 | uint32_t(sum[3]) << 24;
    if (PackageChecksum(out->Data(), size_t(dataSize)) != out->dataChecksum)
        return kErrorFileChecksum;
    return 0;
}

} // namespace vd
