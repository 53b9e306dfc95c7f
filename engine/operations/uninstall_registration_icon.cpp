// Icon files into icon resources.
#include "operations/uninstall_registration_icon.h"

namespace vd {

namespace {

// Checks an icon file's header and entry table, then walks the entries once, building the group
// directory and cutting out the images in step. Numbers are assembled from single bytes, low byte
// first, so alignment does not matter. The directory gathers in a local and reaches the caller
// only on success; after a late failure the images already cut stay in the output.
constexpr int32_t kHeaderSize = 6;
constexpr int32_t kFileEntrySize = 16;
constexpr int32_t kGroupEntrySize = 14;

uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Dword(const uint8_t* p) {
    return Word(p) | Word(p + 2) << 16;
}
void PutWord(String& out, uint32_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    out.AppendBytes(b, 2);
}

} // namespace

bool IconResourcesFromFile(const String& ico, uint16_t firstId, IconResources& out) {
    out.group.Clear();
    out.images.Clear();
    const uint8_t* data = ico.Bytes();
    int64_t size = ico.Length();
    if (size < kHeaderSize || Word(data) != 0 || Word(data + 2) != 1) return false;
    uint32_t count = Word(data + 4);
    if (count == 0 || count > 0xFFFFu - firstId) return false;
    if (kHeaderSize + int64_t(count) * kFileEntrySize > size) return false;
    String group;
    group.AppendBytes(data, 4);
    PutWord(group, count);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* entry = data + kHeaderSize + i * kFileEntrySize;
        int64_t length = Dword(entry + 8), offset = Dword(entry + 12);
        // Both are 64 bits wide, so two values near 4 GB add up without wrapping round to a small,
        // passing sum.
        if (length == 0 || offset + length > size) return false;
        group.AppendBytes(entry, 12);
        PutWord(group, firstId + i);
        out.images.Append(String::FromBytes(data + offset, int32_t(length)));
    }
    static_assert(kGroupEntrySize == 12 + 2, "a group entry ends in the resource id");
    out.group = std::move(group);
    return true;
}

} // namespace vd
