// setup.exe's own resources: the resource tree written and read back, the
// version-text rule, icon files, and the real engine branded (in its own
// resource section and in a new one) with every other resource unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "branding.h"
#include "builder_project_fixture.h"
#include "builder_writer_fixture.h"
#include "builder_writer_package.h"
#include "package/settings.h"
#include "pe_image.h"
#include "pe_resources.h"

namespace vd::builder {
namespace {

using test::Le16;
using test::Le32;

// Low byte first, as icon files and PE resources store their numbers. Add32 relies on this and
// writes its low half first.
void Add16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Add32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Add16(b, static_cast<std::uint16_t>(v));
    Add16(b, static_cast<std::uint16_t>(v >> 16));
}

Resource Res(ResourceId type, ResourceId name, std::uint16_t language, std::string data,
             std::uint32_t codePage = 0) {
    return {std::move(type), std::move(name), language, codePage,
            std::vector<std::uint8_t>(data.begin(), data.end())};
}

// A resource is known by a number or by a name. Id leaves the name empty and Name leaves the
// number at 0, so the two kinds never compare equal for the nonzero numbers used here.
ResourceId Id(std::uint16_t id) {
    return {id, {}};
}

ResourceId Name(std::u16string name) {
    return {0, std::move(name)};
}

// A 32-bit bitmap frame of `size` pixels square, and a PNG frame whose icon entry
// leaves planes and depth at 0, as some icon editors write them.
std::vector<std::uint8_t> BitmapImage(int size, std::uint8_t fill) {
    std::vector<std::uint8_t> b;
    Add32(b, 40);
    Add32(b, static_cast<std::uint32_t>(size));
    // An icon bitmap states twice its height, because the rows of the transparency mask follow the
    // colour rows.
    Add32(b, static_cast<std::uint32_t>(2 * size));
    Add16(b, 1);
    Add16(b, 32);
    // Header, 4 bytes a pixel, then a mask of 1 bit a pixel with rows padded to 4 bytes. For size
    // 16 that is 40 + 1024 + 64 = 1128 bytes.
    b.resize(40 + size * size * 4 + size * ((size + 31) / 32) * 4, fill);
    return b;
}

std::vector<std::uint8_t> PngImage() {
    // The signature is followed by an IHDR chunk of 13 bytes: width and height 0, 0, 1, 0, which
    // is 256 high byte first, then 8 bits a channel and colour type 6, RGBA. That makes 32 bits a
    // pixel, the depth the parser has to find here.
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0,
                                   13,   'I', 'H', 'D', 'R',  0,    0,    1,    0, 0, 0,
                                   1,    0,   8,   6,   0,    0,    0,    1,    2, 3, 4};
    b.resize(b.size() + 200, 0x77); // the rest of the stream, as far as an icon cares
    return b;
}

// One image and what its directory entry claims about it. The size is a single byte, so 256 cannot
// be written and is stored as 0.
struct Frame {
    std::uint8_t size; // 0: 256
    std::vector<std::uint8_t> image;
    std::uint16_t planes = 1, bits = 32;
};

// Lays out an icon file: a 6-byte header, one 16-byte entry for each frame, then the images in the
// same order. Entries carry absolute offsets, so the first image of two frames starts at 6 + 32 =
// 38 and each next one follows directly. No check is made on the images, which lets the tests
// build bad files too.
std::vector<std::uint8_t> IconFile(const std::vector<Frame>& frames) {
    std::vector<std::uint8_t> b;
    Add16(b, 0);
    Add16(b, 1);
    Add16(b, static_cast<std::uint16_t>(frames.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(frames.size());
    for (const Frame& f : frames) {
        b.insert(b.end(), {f.size, f.size, 0, 0});
        Add16(b, f.planes);
        Add16(b, f.bits);
        Add32(b, static_cast<std::uint32_t>(f.image.size()));
        Add32(b, offset);
        offset += static_cast<std::uint32_t>(f.image.size());
    }
    for (const Frame& f : frames)
        b.insert(b.end(), f.image.begin(), f.image.end());
    return b;
}

// A missing file gives an empty vector, which SetUp turns into a skipped test.
std::vector<std::uint8_t> RealEngine() {
    std::ifstream in(VD_ENGINE_EXE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Tells the resources branding may replace from those it must leave alone. The icon numbers have
// to come from the same resource list as r, because branding may number the icons anew.
bool IsProgramIconPart(const Resource& r, const std::vector<std::uint16_t>& iconIds) {
    if (r.type == Id(kRtGroupIcon) && r.name == Id(1)) return true;
    if (r.type == Id(kRtVersion) && r.name == Id(1)) return true;
    return r.type == Id(kRtIcon) &&
           std::find(iconIds.begin(), iconIds.end(), r.name.id) != iconIds.end();
}

// Icon numbers group 1 names.
std::vector<std::uint16_t> GroupIds(const std::vector<Resource>& resources) {
    for (const Resource& r : resources)
        if (r.type == Id(kRtGroupIcon) && r.name == Id(1)) {
            std::vector<std::uint16_t> ids;
            // The group's count is at offset 4, and its 14-byte entries start at 6 with the icon
            // number in their last two bytes. The first number is therefore at 18 and the second
            // at 32.
            for (std::size_t i = 0; i < Le16(r.data, 4); ++i)
                ids.push_back(Le16(r.data, 6 + 14 * i + 12));
            return ids;
        }
    return {};
}

TEST(BuilderResources, TreeRoundTripsSortedAndRepeatable) {
    // Deliberately out of order, with names and numbers mixed, one icon in two languages, an empty
    // resource and data of odd length.
    std::vector<Resource> in = {
        Res(Id(kRtVersion), Id(1), 0x0409, "version"),
        Res(Id(kRtIcon), Id(2), 0x0409, "second icon"),
        Res(Name(u"PNG"), Name(u"LOGO"), 0x0407, "named in a named type", 1252),
        Res(Id(kRtIcon), Id(1), 0x0409, "first icon"),
        Res(Id(kRtIcon), Id(1), 0x0000, "neutral first icon"),
        Res(Id(6), Name(u"Zeta"), 0x0409, ""),
        Res(Id(6), Name(u"Alpha"), 0x0409, "x"),
        Res(Id(6), Id(7), 0x0409, "odd length data"),
        Res(Name(u"AVI"), Id(100), 0x0409, std::string(5000, 'a')),
    };
    const std::uint32_t rva = 0x3D000;
    std::vector<std::uint8_t> bytes = WriteResources(in, rva);
    std::vector<Resource> back = ReadResourceSection(bytes, rva);

    // The order a resource tree needs for lookup: type, then name, then language. Named ones come
    // before numbered ones, so AVI and PNG lead, the three icons take places 2 to 4, and Alpha is
    // at 5.
    std::vector<Resource> sorted = in;
    std::sort(sorted.begin(), sorted.end(), [](const Resource& a, const Resource& b) {
        if (a.type != b.type) return a.type < b.type;
        if (a.name != b.name) return a.name < b.name;
        return a.language < b.language;
    });
    EXPECT_EQ(back, sorted);
    EXPECT_EQ(back.front().type, Name(u"AVI")); // names first, ordered by code unit
    EXPECT_EQ(back[5].name, Name(u"Alpha"));    // after the icons (type 3)
    // The bytes depend only on the set of resources, not on the order they were given in, which
    // keeps builds repeatable.
    std::reverse(in.begin(), in.end());
    EXPECT_EQ(WriteResources(in, rva), bytes);
    // The data entries hold RVAs: the same tree elsewhere reads back the same.
    EXPECT_EQ(ReadResourceSection(WriteResources(in, 0x80000), 0x80000), sorted);
    EXPECT_TRUE(ReadResourceSection(WriteResources({}, rva), rva).empty());

    // Same type, name and language as an icon above. A tree has one leaf for that triple, so the
    // writer must refuse it, not drop one of the two.
    in.push_back(Res(Id(kRtIcon), Id(2), 0x0409, "the same again"));
    EXPECT_THROW(WriteResources(in, rva), ResourceError);
}

TEST(BuilderResources, DamagedTreesAreErrors) {
    std::vector<std::uint8_t> good =
        WriteResources({Res(Id(kRtIcon), Id(1), 0x0409, "data")}, 0x1000);
    // Offsets in a tree of one resource: the root directory at 0 with its count of numbered
    // entries at 14, its only entry at 16, two more levels of 24 bytes each, and the data entry at
    // 0x48 with the RVA first and the size after it. In an entry's second half, at 20, the high
    // bit marks a subdirectory, so 0x30 without it claims to be a leaf at the top level.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"entry count past the end", 14, 0xFFFF},
        {"subdirectory outside", 20, 0x80000000u | 0x7FFF0000u},
        {"leaf where a directory belongs", 20, 0x30},
        {"data RVA outside", 0x48, 0x900000},
        {"data size past the end", 0x4C, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = good;
        // The count has 16 bits. Writing 4 bytes here would also overwrite the first entry and
        // test another kind of damage.
        if (c.at == 14)
            bad[14] = bad[15] = 0xFF;
        else
            std::memcpy(&bad[c.at], &c.value, 4);
        EXPECT_THROW(ReadResourceSection(bad, 0x1000), ResourceError);
    }
}

TEST(BuilderBranding, VersionTextGivesFourNumbers) {
    using V = std::array<std::uint16_t, 4>;
    // One to four numbers, each up to 65535, with the missing ones 0. A text that breaks the rule
    // anywhere gives four zeros: 4.12.7 beta does not become 4.12.7.
    const std::pair<const char*, V> cases[] = {
        {"2", {2, 0, 0, 0}},
        {"2.1", {2, 1, 0, 0}},
        {"4.12.7", {4, 12, 7, 0}},
        {"1.2.3.4", {1, 2, 3, 4}},
        {"65535.0.007.1", {65535, 0, 7, 1}},
        {"", {}},
        {"4.12.7 beta", {}},
        {"v2.0", {}},
        {"1.2.3.4.5", {}},
        {"1..2", {}},
        {"1.2.", {}},
        {".1", {}},
        {"65536", {}},
        {"1.-2", {}},
        {"1,2", {}},
    };
    for (const auto& [text, numbers] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(VersionNumbers(text), numbers);
    }
}

TEST(BuilderBranding, VersionResourceReadsBack) {
    Branding b{.productName = "Ünïcode Prodüct",
               .version = "4.12.7 beta",
               .company = "Example Publisher",
               .description = "Prodüct Setup",
               .copyright = "© 2026 Example",
               .originalFilename = "product-setup.exe"};
    VersionInfo v = ReadVersionResource(VersionResource(b));
    // The numeric version is 0 because of the word beta, while the strings below still carry the
    // text in full.
    EXPECT_EQ(v.fileVersion, (std::array<std::uint16_t, 4>{}));
    EXPECT_EQ(v.table, "040904B0");
    // The same pair as in the table name, language 0409 and code page 04B0, but as one 32-bit
    // number with the language in the low half, so the halves look swapped.
    EXPECT_EQ(v.translations, std::vector<std::uint32_t>{0x04B00409u});
    std::vector<std::pair<std::string, std::string>> strings = {
        {"CompanyName", "Example Publisher"},
        {"FileDescription", "Prodüct Setup"},
        {"FileVersion", "4.12.7 beta"},
        {"LegalCopyright", "© 2026 Example"},
        {"OriginalFilename", "product-setup.exe"},
        {"ProductName", "Ünïcode Prodüct"},
        {"ProductVersion", "4.12.7 beta"}};
    EXPECT_EQ(v.strings, strings);

    b.version = "2.1";
    // One of the seven strings goes, so six remain. The version is present twice, as FileVersion
    // and ProductVersion.
    b.copyright.clear(); // empty texts are left out
    v = ReadVersionResource(VersionResource(b));
    EXPECT_EQ(v.fileVersion, (std::array<std::uint16_t, 4>{2, 1, 0, 0}));
    EXPECT_EQ(v.productVersion, v.fileVersion);
    EXPECT_EQ(v.strings.size(), 6u);
}

TEST(BuilderBranding, IconFilesAreChecked) {
    // The entry says 0 for planes and depth, so the parser must take them from the image. Size 0
    // has to be read as 256.
    auto png = IconFile({{0, PngImage(), 0, 0}});
    auto frames = ParseIconFile(png);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].png);
    EXPECT_EQ(frames[0].Width(), 256);
    EXPECT_EQ(frames[0].bitCount, 32); // from the PNG header: 8 bits, RGBA
    EXPECT_EQ(frames[0].planes, 1);

    // One fault in each file: an image one byte longer than the file, data that is neither a PNG
    // nor a bitmap header, and no frames at all. The one written out in the loop has type 2, a
    // cursor file, and announces an entry it does not contain.
    auto outside = IconFile({{16, BitmapImage(16, 1)}});
    outside.resize(outside.size() - 1);
    auto neither = IconFile({{16, std::vector<std::uint8_t>(64, 0x41)}});
    auto none = IconFile({});
    for (const auto& bad : {outside, neither, none, std::vector<std::uint8_t>{0, 0, 2, 0, 1, 0}})
        EXPECT_THROW(ParseIconFile(bad), ResourceError);
}

TEST(BuilderBranding, ProjectKeysFillIt) {
    namespace pt = vd::builder::testing;
    pt::ScratchFolder folder;
    auto icon = IconFile({{16, BitmapImage(16, 1)}});
    folder.Write("app.ico", std::string(icon.begin(), icon.end()));
    // With no branding keys, the description is the product name followed by Setup and the file
    // name is setup.exe. The other texts and the icon stay empty.
    Branding b = pt::Load(folder, pt::kMinimal).input.branding;
    EXPECT_EQ(b.productName, "App");
    EXPECT_EQ(b.description, "App Setup");
    EXPECT_EQ(b.originalFilename, "setup.exe");
    EXPECT_TRUE(b.version.empty() && b.company.empty() && b.copyright.empty() && b.icon.empty());

    b = pt::Load(folder, pt::kMinimal + "version = \"2.0 rc\"\npublisher = \"Vendor\"\n"
                                        "copyright = \"© Vendor\"\nsetup_description = \"Own\"\n"
                                        "icon = \"app.ico\"\n[package]\noutput = \"out/x.exe\"\n")
            .input.branding;
    EXPECT_EQ(b.version, "2.0 rc");
    EXPECT_EQ(b.company, "Vendor");
    EXPECT_EQ(b.copyright, "© Vendor");
    EXPECT_EQ(b.description, "Own");
    EXPECT_EQ(b.icon, icon);
    // Only the last part of the output path counts as the original file name.
    EXPECT_EQ(b.originalFilename, "x.exe");

    icon.resize(icon.size() - 10); // the image reaches past the end
    folder.Write("bad.ico", std::string(icon.begin(), icon.end()));
    EXPECT_EQ(pt::ErrorOf(folder, pt::kMinimal + "icon = \"bad.ico\"\n"),
              "3:8: \"icon\": image 1 of the icon file lies outside the file");
}

// Runs branding on the engine executable itself. SetUp reads it and keeps its resources in
// original before a test changes anything; gtest builds a fresh fixture for each test, so one may
// edit engine freely. BrandAndCompare checks the branded image, and CheckInstaller then takes that
// image through a whole build.
class RealEngineBranding : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = RealEngine();
        if (engine.empty()) GTEST_SKIP() << "no engine at " << VD_ENGINE_EXE;
        original = ReadResources(PeView(engine));
    }

    // Brands the engine with `icon`, checks that everything but the program icon and
    // the version resource is unchanged, and returns the image.
    std::vector<std::uint8_t> BrandAndCompare(const std::vector<std::uint8_t>& icon) {
        Branding b{.productName = "Hello", .version = "1.2", .icon = icon};
        std::vector<std::uint8_t> branded = BrandEngine(engine, b);
        std::vector<Resource> after = ReadResources(PeView(branded));
        // Each list is filtered by its own icon numbers, since the new group may name other icons
        // than the old one.
        auto oldIds = GroupIds(original), newIds = GroupIds(after);
        // Holds pointers into after, so that vector must not change while the map is in use.
        std::map<std::tuple<ResourceId, ResourceId, std::uint16_t>, const Resource*> kept;
        for (const Resource& r : after)
            if (!IsProgramIconPart(r, newIds)) kept[{r.type, r.name, r.language}] = &r;
        std::size_t others = 0;
        for (const Resource& r : original) {
            if (IsProgramIconPart(r, oldIds)) continue;
            ++others;
            auto found = kept.find({r.type, r.name, r.language});
            EXPECT_TRUE(found != kept.end() && *found->second == r)
                << "resource type " << r.type.id << " name " << r.name.id << " changed";
        }
        // The loop above finds lost or altered resources; the equal counts also rule out added
        // ones.
        EXPECT_EQ(kept.size(), others);
        EXPECT_GE(others, 1u); // the manifest at least

        auto frames = ProgramIcon(after);
        auto expected = ParseIconFile(icon);
        EXPECT_TRUE(frames.has_value());
        // A plain return, because gtest's ASSERT macros work only in functions that return void
        // and this one returns the image.
        if (!frames) return branded;
        EXPECT_EQ(frames->size(), expected.size());
        for (std::size_t i = 0; i < std::min(frames->size(), expected.size()); ++i) {
            EXPECT_EQ((*frames)[i].image, expected[i].image);
            EXPECT_EQ((*frames)[i].bitCount, expected[i].bitCount);
            EXPECT_EQ((*frames)[i].Width(), expected[i].Width());
        }
        auto version = std::find_if(after.begin(), after.end(), [](const Resource& r) {
            return r.type == Id(kRtVersion) && r.name == Id(1);
        });
        EXPECT_TRUE(version != after.end() && ReadVersionResource(version->data).fileVersion ==
                                                  (std::array<std::uint16_t, 4>{1, 2, 0, 0}));
        return branded;
    }

    // The installer built on `branded` passes the engine's own checks, and its
    // uninstaller image keeps the branded resources.
    void CheckInstaller(std::span<const std::uint8_t> branded,
                        const std::vector<std::uint8_t>& icon) {
        BuildInput in;
        in.settings = test::MinimalSettings();
        // This makes the uninstaller an image of its own within the installer, which the wholeFile
        // check below depends on.
        in.settings.Set(pf2::kUninstallerWithoutPackage, true);
        in.settings.Set(pf::kCheckStubChecksum, true);
        in.branding = {.productName = "Hello", .version = "1.2", .icon = icon};
        std::vector<std::uint8_t> installer = BuildInstaller(in, engine);
        test::Decoded d = test::Decode(installer);
        ASSERT_EQ(d.error, 0) << "step " << d.step;
        // The 32-bit value at offset 60 of an executable is where its PE header starts. The
        // checksum is computed without its own field, so the field's position is passed along.
        std::uint32_t field = Le32(installer, 60) + kPeChecksumOffset;
        EXPECT_EQ(Le32(installer, field), ComputePeChecksum(installer, field));
        ASSERT_FALSE(d.uninstaller.wholeFile);
        std::span<const std::uint8_t> un(d.uninstaller.bytes.Bytes(),
                                         static_cast<std::size_t>(d.uninstaller.bytes.Length()));
        EXPECT_EQ(ReadResources(PeView(un)), ReadResources(PeView(branded)));
        // Offset 80 from the PE header is SizeOfImage: 4 bytes of signature, 20 of file header and
        // 56 into the optional header.
        EXPECT_EQ(Le32(un, Le32(un, 60) + 80), Le32(branded, Le32(branded, 60) + 80));
    }

    std::vector<std::uint8_t> engine;
    std::vector<Resource> original;
};

TEST_F(RealEngineBranding, SmallIconFitsTheEnginesSection) {
    auto icon = IconFile({{16, BitmapImage(16, 0x20)}, {0, PngImage(), 0, 0}});
    auto branded = BrandAndCompare(icon);
    // The new resources fit into the space the section already has, so the file keeps its length
    // and no section moves, either in the file or in memory. The size is asserted first because
    // the comparisons below assume the same layout.
    ASSERT_EQ(branded.size(), engine.size());
    auto before = test::Sections(engine), after = test::Sections(branded);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].rawPointer, before[i].rawPointer);
        EXPECT_EQ(after[i].rawSize, before[i].rawSize);
    }
    const std::uint32_t h = Le32(engine, 60);
    EXPECT_EQ(Le32(branded, h + 80), Le32(engine, h + 80)); // SizeOfImage
    CheckInstaller(branded, icon);
}

TEST_F(RealEngineBranding, LargeIconGrowsTheSectionAndMovesTheRelocationsUp) {
    // The two images take 67624 + 4264 = 71888 bytes, meant to be more than the engine's resource
    // section can hold.
    auto icon = IconFile({{128, BitmapImage(128, 0x30)}, {32, BitmapImage(32, 0x40)}});
    auto branded = BrandAndCompare(icon);
    auto before = test::Sections(engine), after = test::Sections(branded);
    ASSERT_EQ(after.size(), before.size());
    // Growing in place depends on this layout: .rsrc is next to last and only .reloc follows, so
    // one section has to move.
    ASSERT_EQ(after[after.size() - 2].name, ".rsrc");
    const auto& rsrc = after[after.size() - 2];
    const auto &oldReloc = before.back(), &reloc = after.back();
    ASSERT_EQ(reloc.name, ".reloc");
    const std::uint32_t h = Le32(engine, 60);
    const std::uint32_t sectionAlign = Le32(engine, h + 56);
    EXPECT_GT(rsrc.rawSize, before[before.size() - 2].rawSize);
    EXPECT_EQ(reloc.rawPointer, rsrc.rawPointer + rsrc.rawSize);
    EXPECT_EQ(reloc.rva % sectionAlign, 0u);
    // The data directories start 24 + 96 bytes after a 32-bit image's PE header, 8 bytes each.
    // Entry 2 is the resources, and its second half is the size. The relocations must begin after
    // the last resource byte.
    EXPECT_GE(reloc.rva, rsrc.rva + Le32(branded, h + 24 + 96 + 16 + 4));
    // The same blocks, and the directory entry follows them.
    EXPECT_TRUE(std::equal(branded.begin() + reloc.rawPointer, branded.end(),
                           engine.begin() + oldReloc.rawPointer, engine.end()));
    const std::size_t relocations = h + 24 + 96 + 5 * 8;
    // Compared as a distance from the section start: the section moved, so the address itself must
    // differ, but by exactly as much.
    EXPECT_EQ(Le32(branded, relocations) - reloc.rva, Le32(engine, relocations) - oldReloc.rva);
    EXPECT_EQ(Le32(branded, relocations + 4), Le32(engine, relocations + 4));
    // The last section's size is rounded up to the section alignment. With an alignment of 0x1000,
    // for example, 0x1200 bytes would count as 0x2000.
    EXPECT_EQ(Le32(branded, h + 80), reloc.rva + (oldReloc.rawSize + sectionAlign - 1) /
                                                     sectionAlign * sectionAlign); // SizeOfImage
    CheckInstaller(branded, icon);
}

TEST_F(RealEngineBranding, LargeIconGoesIntoANewSectionWhenMoreFollowsTheResources) {
    // A directory that points behind the resources (debug data, say) stays where it is.
    const std::uint32_t h = Le32(engine, 60);
    // Entry 6 of the data directories, debug data. Pointing it into the last section gives that
    // section a second user, so the branding can no longer shift it and update the relocation
    // entry alone.
    const std::size_t debug = h + 24 + 96 + 6 * 8;
    const auto sections = test::Sections(engine);
    const std::uint32_t relocRva = sections.back().rva;
    for (int i = 0; i < 4; ++i) engine[debug + i] = std::uint8_t(relocRva >> (8 * i));
    engine[debug + 4] = 28;
    auto icon = IconFile({{128, BitmapImage(128, 0x30)}, {32, BitmapImage(32, 0x40)}});
    auto branded = BrandAndCompare(icon);
    auto after = test::Sections(branded);
    ASSERT_EQ(after.size(), sections.size() + 1);
    const auto& added = after.back();
    EXPECT_EQ(added.name, ".rsrc");
    EXPECT_EQ(Le32(branded, h + 24 + 96 + 16), added.rva); // the resource directory
    // Offset 60 from the PE header is the file alignment and 56 the section alignment. The raw
    // size is already a multiple of the latter, so the SizeOfImage check below needs no rounding.
    EXPECT_EQ(added.rawPointer % Le32(engine, h + 60), 0u);
    EXPECT_EQ(added.rawSize % Le32(engine, h + 56), 0u);
    EXPECT_EQ(Le32(branded, h + 80), added.rva + added.rawSize); // SizeOfImage
    // Offset 32 is the size of initialized data, which has to grow by the whole new section.
    EXPECT_EQ(Le32(branded, h + 32), Le32(engine, h + 32) + added.rawSize);
    // The old section keeps its place, so the sections behind it need not move, but it is renamed
    // and filled with zeros. Only one .rsrc with content remains.
    auto old = std::find_if(after.begin(), after.end(),
                            [](const test::SectionEntry& s) { return s.name == ".oldrsrc"; });
    ASSERT_NE(old, after.end());
    EXPECT_TRUE(std::all_of(branded.begin() + old->rawPointer,
                            branded.begin() + old->rawPointer + old->rawSize,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(RealEngineBranding, NoBrandingLeavesTheEngineAsItIs) {
    // Equal byte for byte: empty branding must not rebuild the resource tree or touch the headers.
    EXPECT_EQ(BrandEngine(engine, Branding{}), engine);
}

} // namespace
} // namespace vd::builder
