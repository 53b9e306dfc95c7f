/*
 * Turns the resource tree of a PE32 image into a flat list and lays such a list out again as
 * section bytes. PeView parses the headers once and then answers lookups by RVA. TreeReader walks
 * the tree and sees the image only through a ReadAt callback, so the same walk serves a whole file
 * and a bare section. WriteResources sorts the list, fixes the offset of each piece and only then
 * fills the buffer, because directories near the front point at pieces further back. Bad input
 * leaves through Fail as a ResourceError.
 */
#include "pe_resources.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace vd::builder {
namespace {

// The same bit as kNamed but in another field: this one marks the second dword of a directory
// entry, kNamed the first.
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr std::uint32_t kNamed = 0x80000000u;
// More leaves than any real image has; directories shared between entries
// could otherwise multiply into billions.
constexpr std::size_t kMaxResources = 65536;
// Counts entries over the whole walk. The limit on leaves alone would not stop a tree of shared
// directories that never reaches a leaf.
constexpr std::size_t kMaxEntriesVisited = 1u << 20;
constexpr std::uint32_t kMaxSections = 96;

[[noreturn]] void Fail(const std::string& what) {
    throw ResourceError("resources: " + what);
}

// Assembled byte by byte, so neither the alignment of p nor the byte order of the host matters.
std::uint32_t Load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t Load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Little-endian like Load32. The buffer must already have its final size; nothing is appended.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// `a` must not be zero. With a = 8, 13 gives 20 / 8 * 8 = 16, and 16 stays 16.
std::size_t AlignUp(std::size_t v, std::size_t a) {
    return (v + a - 1) / a * a;
}

// `n` bytes at an RVA, or null when they are not there.
using ReadAt = std::function<const std::uint8_t*(std::uint32_t rva, std::uint32_t n)>;

// base_ is the RVA of the root directory. Offsets inside the tree count from it, while the data
// RVAs in the leaves count from the image base. Read moves the result out, so a reader is good for
// one walk.
class TreeReader {
  public:
    TreeReader(std::uint32_t base, ReadAt at) : base_(base), at_(std::move(at)) {}

    std::vector<Resource> Read() {
        // One scratch Resource carries the current type and name down the recursion; Leaf copies
        // them from it.
        Resource path;
        Directory(0, 0, path);
        return std::move(out_);
    }

  private:
    const std::uint8_t* Bytes(std::uint32_t offset, std::uint32_t n) {
        // Summed in 64 bits so that a huge offset is refused instead of wrapping: 0xFFFFF000 +
        // 0x2000 would otherwise come out as 0x1000.
        std::uint64_t rva = std::uint64_t(base_) + offset;
        const std::uint8_t* p = rva + n <= 0xFFFFFFFFu ? at_(std::uint32_t(rva), n) : nullptr;
        if (!p) Fail("the tree points outside the image");
        return p;
    }

    ResourceId Id(std::uint32_t field) {
        ResourceId id;
        if (!(field & kNamed)) {
            if (field > 0xFFFF) Fail("a resource number above 65535");
            id.id = static_cast<std::uint16_t>(field);
            return id;
        }
        std::uint32_t offset = field & ~kNamed;
        std::uint16_t length = Load16(Bytes(offset, 2));
        // ResourceId tells names from numbers by whether the text is empty, so an empty name would
        // turn into the number 0.
        if (length == 0) Fail("an empty resource name");
        // The length counts UTF-16 units, not bytes, and the text follows the two length bytes
        // directly.
        const std::uint8_t* p = Bytes(offset + 2, 2u * length);
        for (std::uint16_t i = 0; i < length; ++i)
            id.name.push_back(static_cast<char16_t>(Load16(p + 2 * i)));
        return id;
    }

    // Reads a 16-byte header, whose counts of named and numbered entries sit at 12 and 14, then
    // the 8-byte entries behind it. Two 16-bit counts add up to at most 131070, so 8 * count
    // cannot overflow.
    void Directory(std::uint32_t offset, int level, Resource& path) {
        const std::uint8_t* d = Bytes(offset, 16);
        std::uint32_t count = std::uint32_t(Load16(d + 12)) + Load16(d + 14);
        const std::uint8_t* e = Bytes(offset + 16, 8 * count);
        visited_ += count;
        if (visited_ > kMaxEntriesVisited) Fail("too many directory entries");
        for (std::uint32_t i = 0; i < count; ++i, e += 8) {
            std::uint32_t nameField = Load32(e), target = Load32(e + 4);
            bool subdirectory = (target & kSubdirectory) != 0;
            // Levels 0 and 1 must lead to directories and level 2 to leaves. This also bounds the
            // recursion: a directory that points at itself fails here at level 2.
            if (subdirectory != (level < 2)) Fail("the tree does not have three levels");
            if (level == 0) path.type = Id(nameField);
            if (level == 1) path.name = Id(nameField);
            if (level < 2) {
                Directory(target & ~kSubdirectory, level + 1, path);
                continue;
            }
            // Catches named entries too, since their high bit puts the field above 0xFFFF.
            if (nameField > 0xFFFF) Fail("a language that is not a number");
            Leaf(target, static_cast<std::uint16_t>(nameField), path);
        }
    }

    void Leaf(std::uint32_t offset, std::uint16_t language, const Resource& path) {
        if (out_.size() >= kMaxResources) Fail("too many resources");
        const std::uint8_t* entry = Bytes(offset, 16);
        Resource r;
        r.type = path.type;
        r.name = path.name;
        r.language = language;
        r.codePage = Load32(entry + 8);
        std::uint32_t rva = Load32(entry), size = Load32(entry + 4);
        // The data address is already an RVA, so it goes straight to at_; Bytes would add base_ a
        // second time. An empty resource is kept without looking at its address.
        const std::uint8_t* data = size ? at_(rva, size) : nullptr;
        if (size && !data) Fail("a resource's data lies outside the image");
        if (size) r.data.assign(data, data + size);
        out_.push_back(std::move(r));
    }

    std::uint32_t base_;
    ReadAt at_;
    std::size_t visited_ = 0;
    std::vector<Resource> out_;
};

} // namespace

std::strong_ordering ResourceId::operator<=>(const ResourceId& o) const {
    if (IsName() != o.IsName())
        return IsName() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (IsName()) return name <=> o.name;
    return id <=> o.id;
}

// The checks build on each other: the limits on h_, the optional header size and the section count
// keep the 32-bit sums below from wrapping, and the section table check then covers the optional
// header in front of it.
PeView::PeView(std::span<const std::uint8_t> file) : file_(file) {
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') Fail("not an executable");
    h_ = Le32(60);
    if (h_ < 64 || h_ > 4096 || Le32(h_) != 0x00004550u) Fail("no PE header");
    if (h_ + 26u > file.size() || Load16(&file[h_ + 24]) != 0x10B)
        Fail("not a 32-bit (PE32) image");
    optSize_ = Load16(&file[h_ + 20]);
    if (optSize_ < 96) Fail("optional header too small");
    // Takes the smaller of the declared count and what fits behind the 96 fixed bytes. An optional
    // header of 224 bytes has room for (224 - 96) / 8 = 16 entries.
    directoryCount_ = std::min<std::uint32_t>(Le32(h_ + 116), (optSize_ - 96) / 8);
    std::uint32_t count = Load16(&file[h_ + 6]);
    if (count > kMaxSections) Fail("too many sections");
    // The table follows the optional header directly: h_ = 128 with 224 bytes of optional header
    // puts it at 376.
    std::uint32_t table = h_ + 24 + optSize_;
    if (table + 40u * count > file.size()) Fail("truncated section table");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t e = table + 40 * i;
        Section s;
        const char* name = reinterpret_cast<const char*>(&file[e]);
        // A name of eight characters fills the field and has no terminator.
        s.name.assign(name, strnlen(name, 8));
        s.virtualSize = Le32(e + 8);
        s.rva = Le32(e + 12);
        s.rawSize = Le32(e + 16);
        s.rawPointer = Le32(e + 20);
        s.characteristics = Le32(e + 36);
        s.headerAt = e;
        sections_.push_back(s);
    }
}

std::uint32_t PeView::Le32(std::size_t at) const {
    if (at + 4 > file_.size()) Fail("truncated headers");
    return Load32(&file_[at]);
}

// Entries start at 24 + 96 = 120 from the PE header, so entry 2 is at 136. Zero is free to mean
// "none" because h_ is at least 64.
std::uint32_t PeView::DirectoryAt(std::uint32_t index) const {
    return index < directoryCount_ ? h_ + 120 + 8 * index : 0;
}

const PeView::Section* PeView::SectionAt(std::uint32_t rva) const {
    for (const Section& s : sections_) {
        // Uses the larger size, so a hit here does not promise file bytes; At checks that
        // separately. Subtracting s.rva instead of adding the size avoids overflow at the top of
        // the address range.
        std::uint32_t size = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.rva && rva - s.rva < size) return &s;
    }
    return nullptr;
}

// For a section at RVA 0x1000 with raw size 0x200 at file offset 0x400, RVA 0x1010 maps to 0x410.
// Sixteen bytes at 0x11F8 give null, as 0x1F8 + 16 passes the raw size. The pointer refers to the
// caller's buffer, which must stay alive.
const std::uint8_t* PeView::At(std::uint32_t rva, std::uint32_t n) const {
    const Section* s = SectionAt(rva);
    if (!s) return nullptr;
    std::uint64_t inside = rva - s->rva;
    if (inside + n > s->rawSize) return nullptr;
    std::uint64_t at = std::uint64_t(s->rawPointer) + inside;
    if (at + n > file_.size()) return nullptr;
    return file_.data() + at;
}

std::vector<Resource> ReadResources(const PeView& pe) {
    std::uint32_t entry = pe.DirectoryAt(2);
    if (!entry) return {};
    std::uint32_t rva = pe.Le32(entry), size = pe.Le32(entry + 4);
    // The size only tells whether there is a tree. It does not limit the walk, whose reads are
    // checked against the sections instead.
    if (rva == 0 || size == 0) return {};
    return TreeReader(rva, [&](std::uint32_t at, std::uint32_t n) { return pe.At(at, n); }).Read();
}

// sectionRva must be the one the tree was written for, since the data entries hold absolute RVAs
// that are turned back into offsets here.
std::vector<Resource> ReadResourceSection(std::span<const std::uint8_t> section,
                                          std::uint32_t sectionRva) {
    return TreeReader(sectionRva,
                      [&](std::uint32_t rva, std::uint32_t n) -> const std::uint8_t* {
                          // Must come before the unsigned subtraction, which would wrap for an
                          // address below the section.
                          if (rva < sectionRva) return nullptr;
                          std::uint64_t at = rva - sectionRva;
                          return at + n <= section.size() ? section.data() + at : nullptr;
                      })
        .Read();
}

std::vector<std::uint8_t> WriteResources(std::vector<Resource> resources,
                                         std::uint32_t sectionRva) {
    // Everything below relies on this order: equal types and names become neighbours, so
    // duplicates and group borders show up by comparing each item with the one before it.
    std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        if (a.type != b.type) return a.type < b.type;
        if (a.name != b.name) return a.name < b.name;
        return a.language < b.language;
    });
    for (std::size_t i = 1; i < resources.size(); ++i) {
        const Resource &a = resources[i - 1], &b = resources[i];
        if (a.type == b.type && a.name == b.name && a.language == b.language)
            Fail("two resources with the same type, name and language");
    }
    // The shape: types, each with its names, each with its languages (indexes).
    struct Name {
        // A run of `count` languages starting at resources[first].
        std::size_t first, count;
    };
    struct Type {
        std::vector<Name> names;
    };
    std::vector<Type> types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // A new type opens a new name even when the name repeats. Types 3, 3, 14 with names 1, 2,
        // 1 give type 3 the runs {0,1} and {1,1}, and type 14 the run {2,1}.
        bool newType = i == 0 || resources[i].type != resources[i - 1].type;
        if (newType) types.push_back({});
        auto& names = types.back().names;
        if (newType || resources[i].name != resources[i - 1].name) names.push_back({i, 0});
        ++names.back().count;
    }

    // Offsets of every piece, in the order they are laid out.
    std::size_t at = 16 + 8 * types.size();
    // For that example the root takes 32 bytes, the type directories start at 32 and 64, the name
    // directories at 88, 112 and 136, and the data entries at 160. nameDirs is one flat list over
    // all types.
    std::vector<std::size_t> typeDirs, nameDirs;
    for (const Type& t : types) {
        typeDirs.push_back(at);
        at += 16 + 8 * t.names.size();
    }
    for (const Type& t : types)
        for (const Name& n : t.names) {
            nameDirs.push_back(at);
            at += 16 + 8 * n.count;
        }
    const std::size_t dataEntries = at;
    at += 16 * resources.size();
    std::map<std::u16string, std::size_t> strings;
    // Each distinct text is stored once and shared by all types and names that use it. The length
    // has to fit the 16-bit field in front of the text.
    auto addString = [&](const ResourceId& id) {
        if (!id.IsName() || strings.count(id.name)) return;
        if (id.name.size() > 0xFFFF) Fail("a resource name longer than 65535 characters");
        strings[id.name] = at;
        at += 2 + 2 * id.name.size();
    };
    for (const Resource& r : resources) {
        addString(r.type);
        addString(r.name);
    }
    std::vector<std::size_t> dataAt;
    for (const Resource& r : resources) {
        at = AlignUp(at, 8);
        dataAt.push_back(at);
        at += r.data.size();
    }
    // Keeps every offset below 2^31, so the high bit stays free for the flags and the casts to 32
    // bits lose nothing.
    if (sectionRva + std::uint64_t(at) > 0x7FFFFFFFu) Fail("the resources are too large");

    // Fields not written below, such as characteristics and versions, stay zero.
    std::vector<std::uint8_t> out(at, 0);
    auto idField = [&](const ResourceId& id) -> std::uint32_t {
        return id.IsName() ? kNamed | std::uint32_t(strings.at(id.name)) : id.id;
    };
    // A directory header and its entries; names come first in the sorted order.
    auto directory = [&](std::size_t dir, std::size_t named, std::size_t numbered) {
        Put16(out, dir + 12, static_cast<std::uint16_t>(named));
        Put16(out, dir + 14, static_cast<std::uint16_t>(numbered));
    };
    std::size_t typeNamed = 0;
    for (const Type& t : types)
        typeNamed += resources[t.names[0].first].type.IsName();
    directory(0, typeNamed, types.size() - typeNamed);
    // Runs on across types, in step with the order in which nameDirs was filled.
    std::size_t nameIndex = 0;
    for (std::size_t ti = 0; ti < types.size(); ++ti) {
        const Type& t = types[ti];
        Put32(out, 16 + 8 * ti, idField(resources[t.names[0].first].type));
        Put32(out, 16 + 8 * ti + 4, kSubdirectory | std::uint32_t(typeDirs[ti]));
        std::size_t named = 0;
        for (std::size_t ni = 0; ni < t.names.size(); ++ni, ++nameIndex) {
            const Name& n = t.names[ni];
            named += resources[n.first].name.IsName();
            std::size_t e = typeDirs[ti] + 16 + 8 * ni;
            Put32(out, e, idField(resources[n.first].name));
            Put32(out, e + 4, kSubdirectory | std::uint32_t(nameDirs[nameIndex]));
            // Languages are numbers, so this level has no named entries.
            directory(nameDirs[nameIndex], 0, n.count);
            for (std::size_t li = 0; li < n.count; ++li) {
                std::size_t r = n.first + li;
                std::size_t le = nameDirs[nameIndex] + 16 + 8 * li;
                Put32(out, le, resources[r].language);
                // Without the high bit the entry is a leaf. Data entries follow the order of
                // resources: index 2 in the example is at 160 + 32 = 192.
                Put32(out, le + 4, std::uint32_t(dataEntries + 16 * r));
            }
        }
        directory(typeDirs[ti], named, t.names.size() - named);
    }
    for (std::size_t r = 0; r < resources.size(); ++r) {
        std::size_t e = dataEntries + 16 * r;
        // Here the section RVA is added, unlike the directory offsets above, which count from the
        // start of the tree.
        Put32(out, e, sectionRva + std::uint32_t(dataAt[r]));
        Put32(out, e + 4, std::uint32_t(resources[r].data.size()));
        Put32(out, e + 8, resources[r].codePage);
        // An empty last resource can have an offset equal to out.size(), which must not be
        // indexed.
        if (!resources[r].data.empty())
            std::memcpy(&out[dataAt[r]], resources[r].data.data(), resources[r].data.size());
    }
    for (const auto& [name, offset] : strings) {
        Put16(out, offset, static_cast<std::uint16_t>(name.size()));
        for (std::size_t i = 0; i < name.size(); ++i)
            Put16(out, offset + 2 + 2 * i, static_cast<std::uint16_t>(name[i]));
    }
    return out;
}

} // namespace vd::builder
