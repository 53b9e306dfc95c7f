#include "branding.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

#include "pe_image.h"
#include "project_text.h"
#include "utf8.h"

namespace vd::builder {
namespace {

// The language used when the engine has no resource to take one from. Together with kUtf16CodePage
// it must agree with the table key 040904B0 in VersionResource, since 04B0 is 1200 in hexadecimal.
constexpr std::uint16_t kEnglish = 0x0409;
constexpr std::uint16_t kUtf16CodePage = 1200;
constexpr std::uint32_t kFixedSignature = 0xFEEF04BDu;
// Thirteen 32-bit fields, exactly what VersionResource appends to the root's value; adding or
// dropping a field there has to change this number too.
constexpr std::size_t kFixedInfoSize = 52;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void Fail(const std::string& what) {
    throw ResourceError(what);
}

// Puts the value together byte by byte, so `p` needs no alignment and the host's byte order does
// not matter. The caller must have checked that four bytes are there.
std::uint32_t Load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t Load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void Add16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Add32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Add16(b, static_cast<std::uint16_t>(v));
    Add16(b, static_cast<std::uint16_t>(v >> 16));
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Pads relative to the start of `b`. A child node built in its own vector therefore stays aligned
// after copying, as long as it is inserted at a multiple of four.
void Pad4(std::vector<std::uint8_t>& b) {
    while (b.size() % 4)
        b.push_back(0);
}

std::string Utf8Of(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair and consumes its second half: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. A half without its partner goes to AppendUtf8 unchanged.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        AppendUtf8(out, c);
    }
    return out;
}

// The bit depth a PNG's header gives: bits per sample times samples per pixel.
std::uint16_t PngBitCount(std::span<const std::uint8_t> png) {
    // The signature (8 bytes) and a complete IHDR chunk (4 length, 4 type, 13 data, 4 checksum)
    // make 33 bytes. Depth and colour type are the ninth and tenth data bytes, at offsets 24 and
    // 25.
    if (png.size() < 33 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) return 0;
    // Indexed by colour type; 1 and 5 do not exist in PNG and give 0. Eight bits per sample with
    // type 6 (RGBA) make 8 * 4 = 32.
    static const int kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
    std::uint8_t depth = png[24], type = png[25];
    return type < 7 ? static_cast<std::uint16_t>(depth * kSamples[type]) : 0;
}

// A version resource's node: length, value length, type, key, value, children,
// each child on a 4-byte boundary.
struct VersionNode {
    std::u16string key;
    std::vector<std::uint8_t> value;
    std::uint16_t valueLength = 0; // in characters for texts, in bytes otherwise
    bool text = false;
    std::vector<VersionNode> children;

    // Serializes the node and, recursively, its children. The six header bytes start as
    // placeholders and are filled in last, because the length covers the children as well. Padding
    // goes before a child, not after it, so a node's length leaves out the gap that follows it and
    // ReadNode has to round up to find the next one.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> b(6, 0);
        for (char16_t c : key)
            Add16(b, static_cast<std::uint16_t>(c));
        Add16(b, 0);
        Pad4(b);
        b.insert(b.end(), value.begin(), value.end());
        for (const VersionNode& child : children) {
            Pad4(b);
            auto c = child.Bytes();
            b.insert(b.end(), c.begin(), c.end());
        }
        // The length field has 16 bits, so a larger node could not be described by its own header.
        // The check runs at each level, and the root's total is the strictest.
        if (b.size() > 0xFFFF) Fail("the version resource is too large");
        b[0] = static_cast<std::uint8_t>(b.size());
        b[1] = static_cast<std::uint8_t>(b.size() >> 8);
        b[2] = static_cast<std::uint8_t>(valueLength);
        b[3] = static_cast<std::uint8_t>(valueLength >> 8);
        b[4] = text ? 1 : 0;
        return b;
    }
};

VersionNode Block(std::u16string key, std::vector<VersionNode> children) {
    VersionNode n;
    n.key = std::move(key);
    n.text = true;
    n.children = std::move(children);
    return n;
}

// Makes a leaf whose value length counts UTF-16 units including the terminating zero: "2.1" gives
// a length of 4 and eight bytes of value.
VersionNode StringValue(std::u16string key, std::string_view utf8) {
    VersionNode n;
    n.key = std::move(key);
    n.text = true;
    std::u16string value = ToUtf16(utf8);
    value.push_back(0);
    if (value.size() > 0x7FFF) Fail("a text of the version resource is too long");
    n.valueLength = static_cast<std::uint16_t>(value.size());
    for (char16_t c : value)
        Add16(n.value, static_cast<std::uint16_t>(c));
    return n;
}

// Reads one node at `at` of `data`, within `end`.
VersionNode ReadNode(std::span<const std::uint8_t> data, std::size_t at, std::size_t end,
                     int depth) {
    // The root is at depth 0 and the strings of a table at depth 3, so ordinary resources stay
    // below the limit. It bounds the recursion on damaged data.
    if (depth > 4) Fail("the version resource nests too deep");
    if (at + 6 > end) Fail("the version resource is truncated");
    std::size_t length = Load16(&data[at]);
    if (length < 6 || at + length > end) Fail("the version resource is truncated");
    // From here on the node's own length is the limit, so neither its key, its value nor its
    // children can reach into a sibling.
    end = at + length;
    VersionNode n;
    n.valueLength = Load16(&data[at + 2]);
    n.text = Load16(&data[at + 4]) == 1;
    std::size_t p = at + 6;
    for (;; p += 2) {
        if (p + 2 > end) Fail("the version resource has a key without its end");
        char16_t c = static_cast<char16_t>(Load16(&data[p]));
        if (c == 0) break;
        n.key.push_back(c);
    }
    // Skips the key's terminator and rounds up to four. An 11-character key in a node at 0 ends at
    // 6 + 22 = 28, and the value begins at (28 + 2 + 3) / 4 * 4 = 32.
    p = (p + 2 + 3) / 4 * 4;
    std::size_t valueBytes = n.text ? 2u * n.valueLength : n.valueLength;
    // A value length that overshoots the node is cut to what the node holds instead of being
    // refused. Rounding can carry `p` past `end`, which counts as no value and is why the next
    // line tests `p` before forming iterators.
    valueBytes = std::min(valueBytes, end > p ? end - p : 0);
    if (p < end) n.value.assign(data.begin() + p, data.begin() + p + valueBytes);
    p = (p + valueBytes + 3) / 4 * 4;
    while (p + 6 <= end) {
        n.children.push_back(ReadNode(data, p, end, depth + 1));
        // The recursive call has already refused a length below 6, so `p` moves forward on each
        // round and the loop ends. Fewer than six bytes left over are ignored as padding.
        p = (p + Load16(&data[p]) + 3) / 4 * 4;
    }
    return n;
}

std::string TextOf(const std::vector<std::uint8_t>& value) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2)
        text.push_back(static_cast<char16_t>(Load16(&value[i])));
    // Stored texts carry their terminator and may carry more zeros as padding; both are dropped,
    // while zeros inside the text stay.
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return Utf8Of(text);
}

bool IsId(const ResourceId& id, std::uint16_t number) {
    return !id.IsName() && id.id == number;
}

bool IsGroupOne(const Resource& r) {
    return IsId(r.type, kRtGroupIcon) && IsId(r.name, 1);
}

// The icon numbers a group names.
std::vector<std::uint16_t> GroupIconIds(const Resource& group) {
    const auto& d = group.data;
    if (d.size() < 6) return {};
    // After a 6-byte header come entries of 14 bytes with the icon number at offset 12. The count
    // is limited to the entries really present, so a group of 34 bytes gives at most (34 - 6) / 14
    // = 2, whatever its header claims.
    std::size_t count = std::min<std::size_t>(Load16(&d[4]), (d.size() - 6) / 14);
    std::vector<std::uint16_t> ids;
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(Load16(&d[6 + 14 * i + 12]));
    return ids;
}

// Room the section may take in the address space: up to the next section.
std::uint32_t VirtualRoom(const PeView& pe, const PeView::Section& s, std::uint32_t alignment) {
    std::uint64_t end = 0;
    for (const PeView::Section& o : pe.Sections())
        if (o.rva > s.rva && (end == 0 || o.rva < end)) end = o.rva;
    if (end == 0) {
        std::uint64_t size = std::max(s.virtualSize, s.rawSize);
        end = (s.rva + size + alignment - 1) / alignment * alignment;
    }
    return static_cast<std::uint32_t>(end - s.rva);
}

// Another data directory (imports, relocations, ...) inside the section would
// be overwritten with it.
bool SharesSection(const PeView& pe, const PeView::Section& s, std::uint32_t room) {
    for (std::uint32_t i = 0; i < 16; ++i) {
        // The certificate table (4) holds a file offset, not an RVA.
        std::uint32_t at = pe.DirectoryAt(i);
        // Entry 2 is the resource tree itself, which is expected to lie in this section.
        if (i == 2 || i == 4 || !at) continue;
        std::uint32_t rva = pe.Le32(at), size = pe.Le32(at + 4);
        // An overlap test on half-open ranges: a directory that ends exactly where the section
        // starts does not count. The sums are made in 64 bits so that a large size cannot wrap
        // around.
        if (rva && size && rva < s.rva + std::uint64_t(room) && rva + std::uint64_t(size) > s.rva)
            return true;
    }
    return false;
}

// Puts `data` in the place (number 1, its language) of the resource of `type` number 1.
void ReplaceResourceOne(std::vector<Resource>& resources, std::uint16_t type,
                        std::vector<std::uint8_t> data, std::uint16_t name = 1) {
    std::uint16_t language = kEnglish;
    std::uint32_t codePage = 0;
    auto old = std::find_if(resources.begin(), resources.end(), [&](const Resource& r) {
        return IsId(r.type, type) && IsId(r.name, name);
    });
    if (old != resources.end()) language = old->language, codePage = old->codePage;
    std::erase_if(resources,
                  [&](const Resource& r) { return IsId(r.type, type) && IsId(r.name, name); });
    Resource r;
    r.type.id = type;
    r.name.id = name;
    r.language = language;
    r.codePage = codePage;
    r.data = std::move(data);
    resources.push_back(std::move(r));
}

} // namespace

std::array<std::uint16_t, 4> VersionNumbers(std::string_view text) {
    std::array<std::uint16_t, 4> numbers{};
    std::size_t part = 0, at = 0;
    while (true) {
        // Reached with part == 4 just when a dot followed the fourth number, so "1.2.3.4.5" and
        // "1.2.3.4." both give zeros.
        if (part == 4) return {};
        std::size_t dot = text.find('.', at);
        std::string_view digits = text.substr(at, dot == std::string_view::npos ? dot : dot - at);
        // A leading, trailing or doubled dot yields empty digits and is refused. At most five
        // digits means the conversion cannot overflow; values from 65536 to 99999 are left for the
        // check after it.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return {};
        unsigned value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (value > 0xFFFF) return {};
        numbers[part++] = static_cast<std::uint16_t>(value);
        if (dot == std::string_view::npos) return numbers;
        at = dot + 1;
    }
}

namespace {

// The first eight bytes of a directory entry, which .ico files and icon groups share.
IconFrame FrameHeader(const std::uint8_t* e) {
    IconFrame f;
    f.width = e[0];
    f.height = e[1];
    f.colors = e[2];
    f.planes = Load16(e + 4);
    f.bitCount = Load16(e + 6);
    return f;
}

} // namespace

std::vector<IconFrame> ParseIconFile(std::span<const std::uint8_t> ico) {
    if (ico.size() < 6 || Load16(&ico[0]) != 0 || Load16(&ico[2]) != 1)
        Fail("it is not an icon file (.ico)");
    std::size_t count = Load16(&ico[4]);
    if (count == 0) Fail("the icon file holds no image");
    if (6 + 16 * count > ico.size()) Fail("the icon file's directory is truncated");
    std::vector<IconFrame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = &ico[6 + 16 * i];
        IconFrame f = FrameHeader(e);
        // Held in 64 bits so that offset + size cannot wrap and slip past the bounds check.
        std::uint64_t size = Load32(e + 8), offset = Load32(e + 12);
        std::string which = "image " + std::to_string(i + 1) + " of the icon file";
        if (size == 0 || offset + size > ico.size()) Fail(which + " lies outside the file");
        f.image.assign(ico.begin() + offset, ico.begin() + offset + size);
        f.png = size >= 8 && std::memcmp(f.image.data(), kPngSignature, 8) == 0;
        if (f.png) {
            if (f.bitCount == 0) f.bitCount = PngBitCount(f.image);
            if (f.planes == 0) f.planes = 1;
        } else {
            // A bitmap frame starts with the size of its own header, which must be at least the 40
            // bytes of a BITMAPINFOHEADER. Requiring 16 bytes first also covers the reads of
            // planes and bit count at offsets 12 and 14.
            std::uint32_t header = size >= 16 ? Load32(f.image.data()) : 0;
            if (header < 40 || header > size) Fail(which + " is neither a bitmap nor PNG");
            if (f.planes == 0) f.planes = Load16(f.image.data() + 12);
            if (f.bitCount == 0) f.bitCount = Load16(f.image.data() + 14);
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

void ReplaceProgramIcon(std::vector<Resource>& resources, const std::vector<IconFrame>& frames) {
    if (frames.empty() || frames.size() > 0xFFFF) Fail("an icon needs 1 to 65535 images");
    std::uint16_t language = kEnglish;
    std::set<std::uint16_t> dropped;
    for (const Resource& r : resources)
        if (IsGroupOne(r)) {
            // `dropped` stays empty until a group has named an image, so the language comes from
            // the first group 1 that names some, or from the last one if none does.
            if (dropped.empty()) language = r.language;
            for (std::uint16_t id : GroupIconIds(r))
                dropped.insert(id);
        }
    // The old group has to go before the next loop. Otherwise it would count as a group that still
    // shows its images, and none of them would be removed.
    std::erase_if(resources, IsGroupOne);
    // Images that another group still shows stay.
    for (const Resource& r : resources)
        if (IsId(r.type, kRtGroupIcon))
            for (std::uint16_t id : GroupIconIds(r))
                dropped.erase(id);
    std::erase_if(resources, [&](const Resource& r) {
        return IsId(r.type, kRtIcon) && !r.name.IsName() && dropped.count(r.name.id);
    });
    // Gathered after the removal, so freed numbers can be given out again. If the old icon used 1,
    // 2 and 3 and another group still shows 2, three new frames get 1, 3 and 4.
    std::set<std::uint16_t> used;
    for (const Resource& r : resources)
        if (IsId(r.type, kRtIcon) && !r.name.IsName()) used.insert(r.name.id);

    Resource group;
    group.type.id = kRtGroupIcon;
    group.name.id = 1;
    group.language = language;
    Add16(group.data, 0);
    Add16(group.data, 1);
    Add16(group.data, static_cast<std::uint16_t>(frames.size()));
    std::uint32_t next = 1;
    for (const IconFrame& f : frames) {
        // `next` is wider than an icon number, so running past 65535 is caught by the check below
        // instead of wrapping round to a number already given out.
        while (used.count(static_cast<std::uint16_t>(next)))
            ++next;
        if (next > 0xFFFF) Fail("no icon numbers left");
        if (f.image.size() > 0xFFFFFFFFu) Fail("an icon image is too large");
        Resource image;
        image.type.id = kRtIcon;
        image.name.id = static_cast<std::uint16_t>(next++);
        image.language = language;
        image.data = f.image;
        group.data.insert(group.data.end(), {f.width, f.height, f.colors, 0});
        Add16(group.data, f.planes);
        Add16(group.data, f.bitCount);
        Add32(group.data, static_cast<std::uint32_t>(f.image.size()));
        Add16(group.data, image.name.id);
        resources.push_back(std::move(image));
    }
    resources.push_back(std::move(group));
}

std::optional<std::vector<IconFrame>> ProgramIcon(const std::vector<Resource>& resources) {
    auto group = std::find_if(resources.begin(), resources.end(), IsGroupOne);
    if (group == resources.end()) return std::nullopt;
    const auto& d = group->data;
    std::vector<IconFrame> frames;
    std::size_t count =
        d.size() < 6 ? 0 : std::min<std::size_t>(Load16(&d[4]), (d.size() - 6) / 14);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = &d[6 + 14 * i];
        IconFrame f = FrameHeader(e);
        std::uint16_t id = Load16(e + 12);
        // Accepts the first image with this number, then lets one in the group's own language take
        // its place. When no image has the number, the frame stays in the list with empty bytes,
        // so positions still match the group's entries.
        const Resource* image = nullptr;
        for (const Resource& r : resources)
            if (IsId(r.type, kRtIcon) && IsId(r.name, id) &&
                (!image || r.language == group->language))
                image = &r;
        if (image) f.image = image->data;
        f.png = f.image.size() >= 8 && std::memcmp(f.image.data(), kPngSignature, 8) == 0;
        frames.push_back(std::move(f));
    }
    return frames;
}

std::vector<std::uint8_t> VersionResource(const Branding& b) {
    auto numbers = VersionNumbers(b.version);
    VersionNode root;
    root.key = u"VS_VERSION_INFO";
    root.valueLength = kFixedInfoSize;
    Add32(root.value, kFixedSignature);
    Add32(root.value, 0x00010000u); // structure version 1.0
    for (int twice = 0; twice < 2; ++twice) {
        Add32(root.value, std::uint32_t(numbers[0]) << 16 | numbers[1]);
        Add32(root.value, std::uint32_t(numbers[2]) << 16 | numbers[3]);
    }
    Add32(root.value, 0x3F);     // the flags that may be set: none is
    Add32(root.value, 0);        // flags
    Add32(root.value, 0x40004u); // VOS_NT_WINDOWS32
    Add32(root.value, 1);        // VFT_APP
    Add32(root.value, 0);        // subtype
    Add32(root.value, 0);        // date, high
    Add32(root.value, 0);        // date, low

    std::vector<VersionNode> strings;
    auto add = [&](std::u16string key, const std::string& value) {
        // An empty text gets no entry at all, rather than an entry with an empty value.
        if (!value.empty()) strings.push_back(StringValue(std::move(key), value));
    };
    add(u"CompanyName", b.company);
    add(u"FileDescription", b.description);
    add(u"FileVersion", b.version);
    add(u"LegalCopyright", b.copyright);
    add(u"OriginalFilename", b.originalFilename);
    add(u"ProductName", b.productName);
    add(u"ProductVersion", b.version);
    VersionNode translation;
    translation.key = u"Translation";
    translation.valueLength = 4;
    Add16(translation.value, kEnglish);
    Add16(translation.value, kUtf16CodePage);
    // The table's key spells language and code page in hexadecimal, and Translation stores the
    // same pair as numbers. Programs that read version information use Translation to find the
    // table, so the two must change together.
    root.children.push_back(Block(u"StringFileInfo", {Block(u"040904B0", std::move(strings))}));
    root.children.push_back(Block(u"VarFileInfo", {translation}));
    return root.Bytes();
}

VersionInfo ReadVersionResource(std::span<const std::uint8_t> data) {
    VersionNode root = ReadNode(data, 0, data.size(), 0);
    if (root.key != u"VS_VERSION_INFO") Fail("not a version resource");
    VersionInfo info;
    // The fixed part may be missing or too short; the version numbers then stay zero and the
    // strings are still read. The two versions start at 8 and 16, after the signature and the
    // structure version.
    if (root.value.size() >= kFixedInfoSize && Load32(root.value.data()) == kFixedSignature) {
        auto split = [&](std::size_t at, std::array<std::uint16_t, 4>& out) {
            std::uint32_t ms = Load32(&root.value[at]), ls = Load32(&root.value[at + 4]);
            out = {std::uint16_t(ms >> 16), std::uint16_t(ms), std::uint16_t(ls >> 16),
                   std::uint16_t(ls)};
        };
        split(8, info.fileVersion);
        split(16, info.productVersion);
    }
    for (const VersionNode& block : root.children) {
        if (block.key == u"StringFileInfo") {
            for (const VersionNode& table : block.children) {
                // Keeps the key of the first table, although strings are collected from every
                // table in turn; with two languages a name can therefore appear twice.
                if (info.table.empty()) info.table = Utf8Of(table.key);
                for (const VersionNode& s : table.children)
                    info.strings.emplace_back(Utf8Of(s.key), TextOf(s.value));
            }
        } else if (block.key == u"VarFileInfo") {
            for (const VersionNode& var : block.children)
                for (std::size_t i = 0; i + 4 <= var.value.size(); i += 4)
                    info.translations.push_back(Load32(&var.value[i]));
        }
    }
    return info;
}

namespace {

std::uint32_t AlignTo(std::uint64_t n, std::uint32_t alignment) {
    return static_cast<std::uint32_t>((n + alignment - 1) / alignment * alignment);
}

// The engine's resources are followed by its base relocations and nothing else. A
// larger tree then grows in place and the relocations move up behind it: their
// blocks name the RVAs of code and data, never their own, so only the directory
// entry and the section's header follow them. Anything else means false, and the
// tree goes into a section of its own.
bool GrowBeforeRelocations(std::vector<std::uint8_t>& image, const PeView& pe,
                           const PeView::Section& rsrc, const std::vector<std::uint8_t>& tree,
                           std::uint32_t entry) {
    const std::uint32_t h = pe.HeaderOffset();
    const std::uint32_t sectionAlign = pe.Le32(h + 56), fileAlign = pe.Le32(h + 60);
    if (!sectionAlign || !fileAlign || sectionAlign % fileAlign) return false;
    const PeView::Section* reloc = nullptr;
    for (const PeView::Section& s : pe.Sections()) {
        if (s.rva <= rsrc.rva) continue;
        if (reloc) return false; // a second section after the resources
        reloc = &s;
    }
    const std::uint32_t relocEntry = pe.DirectoryAt(5);
    if (!reloc || !relocEntry || reloc->rawPointer != rsrc.rawPointer + rsrc.rawSize ||
        std::uint64_t(reloc->rawPointer) + reloc->rawSize != image.size())
        return false;
    const std::uint32_t relocRva = pe.Le32(relocEntry), relocSize = pe.Le32(relocEntry + 4);
    if (relocRva < reloc->rva || std::uint64_t(relocRva) + relocSize > reloc->rva + std::uint64_t(reloc->rawSize))
        return false;
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t at = pe.DirectoryAt(i);
        if (i == 2 || i == 4 || i == 5 || !at) continue;
        const std::uint32_t rva = pe.Le32(at), size = pe.Le32(at + 4);
        if (rva && size && std::uint64_t(rva) + size > rsrc.rva) return false;
    }
    const std::uint32_t rawSize = AlignTo(tree.size(), fileAlign);
    const std::uint32_t newRelocRva = rsrc.rva + AlignTo(tree.size(), sectionAlign);
    const std::uint32_t newRelocRaw = rsrc.rawPointer + rawSize;
    std::vector<std::uint8_t> relocations(image.begin() + reloc->rawPointer, image.end());
    image.resize(rsrc.rawPointer);
    image.insert(image.end(), tree.begin(), tree.end());
    image.resize(newRelocRaw, 0);
    image.insert(image.end(), relocations.begin(), relocations.end());
    Put32(image, rsrc.headerAt + 8, static_cast<std::uint32_t>(tree.size()));
    Put32(image, rsrc.headerAt + 16, rawSize);
    Put32(image, reloc->headerAt + 12, newRelocRva);
    Put32(image, reloc->headerAt + 20, newRelocRaw);
    Put32(image, relocEntry, newRelocRva + (relocRva - reloc->rva));
    Put32(image, entry + 4, static_cast<std::uint32_t>(tree.size()));
    // SizeOfInitializedData and SizeOfImage.
    Put32(image, h + 32, pe.Le32(h + 32) - rsrc.rawSize + rawSize);
    Put32(image, h + 80,
          newRelocRva + AlignTo(std::max(reloc->virtualSize, reloc->rawSize), sectionAlign));
    return true;
}

} // namespace

std::vector<std::uint8_t> BrandEngine(std::span<const std::uint8_t> engine, const Branding& b) {
    std::vector<std::uint8_t> image(engine.begin(), engine.end());
    if (b.IsEmpty()) return image;
    PeView pe(engine);
    std::vector<Resource> resources = ReadResources(pe);
    if (!b.icon.empty()) ReplaceProgramIcon(resources, ParseIconFile(b.icon));
    ReplaceResourceOne(resources, kRtVersion, VersionResource(b));
    for (std::size_t i = 0; i < b.wizardPictures.size(); ++i)
        if (!b.wizardPictures[i].empty())
            ReplaceResourceOne(resources, kRtRcData, b.wizardPictures[i], std::uint16_t(2 + i));

    const std::uint32_t entry = pe.DirectoryAt(2);
    if (!entry) Fail("the engine's headers have no resource directory entry");
    const std::uint32_t oldRva = pe.Le32(entry);
    const PeView::Section* old = oldRva ? pe.SectionAt(oldRva) : nullptr;
    const std::uint32_t alignment = pe.Le32(pe.HeaderOffset() + 56);
    // Only a section that holds nothing but the tree may be rewritten or cleared.
    bool own = old && old->rva == oldRva && old->rawPointer != 0 &&
               std::uint64_t(old->rawPointer) + old->rawSize <= image.size() &&
               !SharesSection(pe, *old, VirtualRoom(pe, *old, alignment));
    if (own) {
        std::vector<std::uint8_t> tree = WriteResources(resources, old->rva);
        if (tree.size() <= std::min(old->rawSize, VirtualRoom(pe, *old, alignment))) {
            std::copy(tree.begin(), tree.end(), image.begin() + old->rawPointer);
            std::fill(image.begin() + old->rawPointer + tree.size(),
                      image.begin() + old->rawPointer + old->rawSize, 0);
            Put32(image, old->headerAt + 8, static_cast<std::uint32_t>(tree.size()));
            Put32(image, entry + 4, static_cast<std::uint32_t>(tree.size()));
            return image;
        }
        if (GrowBeforeRelocations(image, pe, *old, tree, entry)) return image;
    }
    // A new section after the others, added as the package section is.
    PeImage grown(image);
    const std::uint32_t rva = grown.SectionVirtualAddress();
    std::vector<std::uint8_t> tree = WriteResources(resources, rva);
    grown.AddSection(".rsrc", tree.size());
    std::vector<std::uint8_t> out = grown.Stub();
    const std::size_t at = out.size();
    out.insert(out.end(), tree.begin(), tree.end());
    out.resize(at + grown.RawSizeFor(tree.size()), 0);
    Put32(out, entry, rva);
    Put32(out, entry + 4, static_cast<std::uint32_t>(tree.size()));
    if (own) {
        std::fill(out.begin() + old->rawPointer, out.begin() + old->rawPointer + old->rawSize, 0);
        std::memset(&out[old->headerAt], 0, 8);
        std::memcpy(&out[old->headerAt], ".oldrsrc", 8);
    }
    return out;
}

} // namespace vd::builder
