// The version of a Windows executable, read from its version resource the way the
// installer reads the installed copy, so "is the new file newer" compares like with like.
#include "sources.h"

#include <fstream>

namespace vd::builder {

namespace {

// Bounds-checked little-endian reads from a file that is never loaded whole. A file that cannot be
// opened has size 0, so its reads of one byte or more fail and callers need no separate check.
class FileBytes {
  public:
    explicit FileBytes(const std::filesystem::path& path) : in_(path, std::ios::binary) {
        in_.seekg(0, std::ios::end);
        size_ = in_ ? static_cast<std::uint64_t>(in_.tellg()) : 0;
    }
    std::uint64_t size() const { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t n) {
        // Written as a subtraction because offset + n could wrap around for offsets taken from a
        // damaged file.
        if (offset > size_ || n > size_ - offset) return false;
        in_.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(
            in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n)));
    }
    std::optional<std::uint32_t> U32(std::uint64_t offset) {
        std::uint8_t b[4];
        if (!Read(offset, b, 4)) return std::nullopt;
        // The top byte is widened first, since shifting it as an int could reach the sign bit.
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    std::optional<std::uint16_t> U16(std::uint64_t offset) {
        std::uint8_t b[2];
        if (!Read(offset, b, 2)) return std::nullopt;
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

struct Section {
    std::uint32_t rva, virtualSize, rawSize, rawOffset;
};

// Turns an address in the loaded image into a file offset. With a section at 0x1000 whose 0x200
// raw bytes start at 0x400, 0x1010 gives 0x410; 0x1300 gives nothing, as no byte in the file backs
// it.
std::optional<std::uint64_t> RvaToOffset(const std::vector<Section>& sections, std::uint32_t rva) {
    for (auto& s : sections) {
        std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.rva && rva - s.rva < extent && rva - s.rva < s.rawSize)
            return std::uint64_t(s.rawOffset) + (rva - s.rva);
    }
    return std::nullopt;
}

// Offset (in the resource section) of the first entry of a resource directory that
// matches `id`, or of its first entry at all when id is negative.
std::optional<std::uint32_t> DirectoryEntry(FileBytes& f, std::uint64_t rsrc, std::uint32_t dir,
                                            long id) {
    // A directory is a 16-byte header, with the counts of named and numbered entries at 12 and 14,
    // followed by entries of 8 bytes each.
    auto named = f.U16(rsrc + dir + 12), ids = f.U16(rsrc + dir + 14);
    if (!named || !ids) return std::nullopt;
    std::uint32_t count = std::uint32_t(*named) + *ids;
    for (std::uint32_t i = 0; i < count && i < 4096; ++i) {
        std::uint64_t entry = rsrc + dir + 16 + 8ull * i;
        auto name = f.U32(entry), target = f.U32(entry + 4);
        if (!name || !target) return std::nullopt;
        // A set top bit marks an entry with a name instead of a number, so it is skipped when a
        // number is wanted. The target is returned with its own top bit, which the caller needs.
        if (id < 0 || (!(*name & 0x80000000u) && *name == static_cast<std::uint32_t>(id)))
            return *target;
    }
    return std::nullopt;
}

// Goes from the DOS header to the PE header, finds the resource section through the data
// directories and the section table, then follows the resource tree to the version data. A step
// that fails gives nullopt, so other kinds of file simply have no version.
std::optional<std::vector<std::uint8_t>> VersionResource(FileBytes& f) {
    auto peOffset = f.U32(0x3C);
    std::uint8_t sig[4];
    // The length 4 is given explicitly because the signature ends in two NUL bytes, which a plain
    // literal would lose.
    if (!f.U16(0) || *f.U16(0) != 0x5A4D || !peOffset || !f.Read(*peOffset, sig, 4) ||
        std::string_view(reinterpret_cast<char*>(sig), 4) != std::string_view("PE\0\0", 4))
        return std::nullopt;
    std::uint64_t coff = *peOffset + 4;
    auto sectionCount = f.U16(coff + 2), optionalSize = f.U16(coff + 16), magic = f.U16(coff + 20);
    if (!sectionCount || !optionalSize || !magic) return std::nullopt;
    // The data directories start 112 bytes into a 64-bit optional header (magic 0x20B) and 96
    // bytes into a 32-bit one. The resource directory is entry 2, at 8 bytes each.
    std::uint64_t dirs = coff + 20 + (*magic == 0x20B ? 112 : 96);
    auto rsrcRva = f.U32(dirs + 2 * 8);
    if (!rsrcRva || *rsrcRva == 0) return std::nullopt;
    std::vector<Section> sections;
    for (std::uint32_t i = 0; i < *sectionCount && i < 96; ++i) {
        std::uint64_t at = coff + 20 + *optionalSize + 40ull * i;
        auto vs = f.U32(at + 8), va = f.U32(at + 12), rs = f.U32(at + 16), ro = f.U32(at + 20);
        if (!vs || !va || !rs || !ro) return std::nullopt;
        // The section table stores the virtual size before the address, while Section has the
        // address first.
        sections.push_back({*va, *vs, *rs, *ro});
    }
    auto rsrc = RvaToOffset(sections, *rsrcRva);
    if (!rsrc) return std::nullopt;
    std::uint32_t at = 0;
    for (long id : {16L, -1L, -1L}) { // RT_VERSION, its first name, its first language
        auto next = DirectoryEntry(f, *rsrc, at, id);
        if (!next) return std::nullopt;
        // The top bit says whether another directory or the data entry follows; the other bits are
        // an offset from the start of the resource section.
        bool isDirectory = *next & 0x80000000u;
        at = *next & 0x7FFFFFFFu;
        if (!isDirectory) break;
    }
    auto dataRva = f.U32(*rsrc + at), dataSize = f.U32(*rsrc + at + 4);
    if (!dataRva || !dataSize || *dataSize > (1u << 20)) return std::nullopt;
    // The data entry holds an image address, unlike the directory offsets, so it goes through the
    // sections again.
    auto data = RvaToOffset(sections, *dataRva);
    if (!data) return std::nullopt;
    std::vector<std::uint8_t> bytes(*dataSize);
    if (!f.Read(*data, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

// One block of a version resource: length, value length, type, key, value, children.
struct Block {
    // Positions are offsets into the whole resource, not into the block.
    std::size_t begin = 0, end = 0, valueBegin = 0, childrenBegin = 0;
    std::uint16_t valueLength = 0, type = 0;
    std::u16string key;
};

std::uint16_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 1 < b.size() ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// `limit` is the end of the enclosing block, so a child cannot reach beyond its parent.
std::optional<Block> ReadBlock(const std::vector<std::uint8_t>& b, std::size_t at,
                               std::size_t limit) {
    Block block;
    std::uint16_t length = Word(b, at);
    // Six bytes is the fixed header. Refusing less also guarantees that FindString moves forward
    // with each block.
    if (length < 6 || at + length > limit) return std::nullopt;
    block.begin = at, block.end = at + length;
    block.valueLength = Word(b, at + 2), block.type = Word(b, at + 4);
    std::size_t p = at + 6;
    for (; p + 1 < block.end && Word(b, p) != 0; p += 2)
        block.key.push_back(Word(b, p));
    // Skips the key's NUL and rounds up to a multiple of 4. For "VS_VERSION_INFO" at 0 the key
    // ends at 36 and the value starts at 40.
    p = (p + 2 + 3) & ~std::size_t(3);
    block.valueBegin = p;
    // Text blocks (type 1) count their value in 16-bit units, others in bytes.
    std::size_t valueBytes = block.type == 1 ? block.valueLength * 2u : block.valueLength;
    block.childrenBegin = std::min(block.end, (p + valueBytes + 3) & ~std::size_t(3));
    return block;
}

// Depth 0 holds the blocks below the root, depth 1 the string tables, one per language, and depth
// 2 the strings. The first table with the key wins.
std::optional<std::u16string> FindString(const std::vector<std::uint8_t>& b, const Block& parent,
                                         std::u16string_view key, int depth) {
    for (std::size_t at = parent.childrenBegin; at < parent.end && depth < 4;) {
        auto child = ReadBlock(b, at, parent.end);
        if (!child) return std::nullopt;
        if (depth == 2 && child->key == key) {
            std::u16string value;
            for (std::size_t p = child->valueBegin; p + 1 < child->end && Word(b, p) != 0; p += 2)
                value.push_back(Word(b, p));
            return value;
        }
        bool descend = depth == 1 || (depth == 0 && child->key == u"StringFileInfo");
        if (descend)
            if (auto found = FindString(b, *child, key, depth + 1)) return found;
        at = (child->end + 3) & ~std::size_t(3);
    }
    return std::nullopt;
}

std::string Normalised(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c == u' ' || c == u'\r' || c == u'\n' || c == u'\t') continue;
        out.push_back(c == u',' ? '.' : c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

} // namespace

std::optional<std::string> ReadPeFileVersion(const std::filesystem::path& path) {
    FileBytes file(path);
    auto resource = VersionResource(file);
    if (!resource) return std::nullopt;
    auto root = ReadBlock(*resource, 0, resource->size());
    if (!root || root->key != u"VS_VERSION_INFO") return std::nullopt;
    if (auto text = FindString(*resource, *root, u"FileVersion", 0)) {
        auto version = Normalised(*text);
        if (!version.empty()) return version;
    }
    // No string table: the fixed part carries the same four numbers.
    auto& b = *resource;
    std::size_t fixed = root->valueBegin;
    // The fixed part opens with the signature 0xFEEF04BD, low word first.
    if (root->valueLength < 52 || fixed + 52 > b.size() || Word(b, fixed) != 0x04BD ||
        Word(b, fixed + 2) != 0xFEEF)
        return std::nullopt;
    auto ms = std::uint32_t(Word(b, fixed + 8)) | std::uint32_t(Word(b, fixed + 10)) << 16;
    auto ls = std::uint32_t(Word(b, fixed + 12)) | std::uint32_t(Word(b, fixed + 14)) << 16;
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
           std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
}

} // namespace vd::builder
