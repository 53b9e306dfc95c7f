/*
 * Turns a packaged file into record bytes and cuts a run of records into blocks. RecordFields
 * checks and encodes what stands before the data, and EncodeRecord adds the data and its checksum.
 * A RecordBlocker takes each record as BeginRecord with its length, then Append calls; it fills
 * current_ and moves closed blocks to ready_, where the caller takes them oldest first. Finish
 * must follow the last record, or a partly filled block stays behind.
 */
#include "data_area.h"

#include <algorithm>
#include <cstring>

#include "package/checksum.h"
#include "package/file_record.h"
#include "package/package_errors.h"

namespace vd::builder {
namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The zero byte pushed last marks the end of the text, so one inside it would make a reader take
// the rest for the next field.
void PutText(std::vector<std::uint8_t>& out, const std::string& text, const PackageFile& file,
             const char* field) {
    if (text.find('\0') != std::string::npos)
        throw WriteError("file \"" + file.name + "\": " + field + " contains a zero byte");
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

} // namespace

std::vector<std::uint8_t> RecordFields(const PackageFile& f) {
    if (f.name.empty()) throw WriteError("a file has an empty name");
    if (!IsValidFileKind(f.kind))
        throw WriteError("file \"" + f.name + "\": unknown kind " + std::to_string(f.kind));
    std::vector<std::uint8_t> out;
    PutText(out, f.name, f, "name");
    PutU32(out, f.kind);
    PutU32(out, f.flags);
    PutU32(out, f.attributes);
    std::uint8_t stamp[24];
    DateTimeToBytes(f.stamp, stamp);
    out.insert(out.end(), stamp, stamp + sizeof stamp);
    PutText(out, f.info, f, "info");
    // This text has no marker of its own: the flags written above tell a reader whether it
    // follows, as kind does for msiLevel.
    if (f.flags & kRecordShortcutMask) PutText(out, f.iconPath, f, "icon path");
    PutText(out, f.arguments, f, "arguments");
    PutText(out, f.destination, f, "destination");
    PutText(out, f.workingFolder, f, "working folder");
    if (f.kind == static_cast<std::uint32_t>(FileKind::MsiPackage)) PutU32(out, f.msiLevel);
    // The engine refuses longer records before it reads their data.
    if (out.size() > static_cast<std::size_t>(kMaxRecordFieldBytes))
        throw WriteError("file \"" + f.name + "\": its texts exceed 1 MiB");
    return out;
}

std::vector<std::uint8_t> EncodeRecord(const PackageFile& file,
                                       const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out = RecordFields(file);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, PackageChecksum(data.data(), data.size()));
    return out;
}

// At least 16 bytes, so a fresh block has room for a length prefix.
RecordBlocker::RecordBlocker(std::size_t blockSize)
    : blockSize_(std::max<std::size_t>(blockSize, 16)) {
    current_.reserve(blockSize_);
}

void RecordBlocker::BeginRecord(std::uint32_t length) {
    // With 16-byte blocks and 13 bytes used, 3 are left: the block closes at 13 bytes and the
    // prefix opens the next.
    if (blockSize_ - current_.size() < 4) CloseBlock();
    PutU32(current_, length);
}

void RecordBlocker::Append(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        // A full block closes only when another byte arrives, so it is not in ready_ until then or
        // until Finish.
        if (current_.size() == blockSize_) CloseBlock();
        std::size_t take = std::min(n, blockSize_ - current_.size());
        current_.insert(current_.end(), data, data + take);
        data += take;
        n -= take;
    }
}

void RecordBlocker::Finish() {
    if (!current_.empty()) CloseBlock();
}

// Call only while HasBlock() is true; front() of an empty deque is undefined.
std::vector<std::uint8_t> RecordBlocker::TakeBlock() {
    std::vector<std::uint8_t> block = std::move(ready_.front());
    ready_.pop_front();
    return block;
}

void RecordBlocker::CloseBlock() {
    ready_.push_back(std::move(current_));
    current_ = {};
    current_.reserve(blockSize_);
}

} // namespace vd::builder
