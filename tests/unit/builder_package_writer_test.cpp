// The writer and the engine's decoder are two implementations of one format:
// what the builder writes, the engine reads back unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "builder_writer_fixture.h"
#include "builder_writer_package.h"
#include "package/checksum.h"
#include "package_writer.h"
#include "pe_image.h"

namespace vd::builder {
namespace {

using test::Decode;
using test::Decoded;

// Builds installers in memory or on disk, decodes the bytes with the test decoder and compares the
// result with what went in. Input makes the build request, Expected turns it into the settings the
// decoder should return, and ExpectSameRecords compares the files one by one. A decode has to
// report error 0 before its settings, layout or records are used, so the tests assert that first.
// Further tests damage finished packages, recompute checksums, repeat builds with other thread
// counts and spoil single inputs that the writer must refuse.
BuildInput Input(InstallSettings settings, std::vector<PackageFile> files = {}) {
    BuildInput in;
    in.settings = std::move(settings);
    in.files = std::move(files);
    // More than one thread, so the ordinary tests exercise a parallel build.
    // SameInputsGiveSameBytes checks that the number does not show in the output.
    in.options.threads = 3;
    return in;
}

// What the decoder must give back: the input, with the two values the writer
// owns set as the options say, and its header check (Decode has proved it sound).
InstallSettings Expected(const BuildInput& in, bool beyondImage, const Decoded& d) {
    InstallSettings s = in.settings;
    // The check value belongs to the finished header and no input holds it. Copying the decoded
    // one keeps the comparison of whole settings from failing on it, so that comparison proves
    // nothing about the check itself.
    std::memcpy(s.HeaderCheck, d.settings.HeaderCheck, sizeof s.HeaderCheck);
    // The option decides in both directions: a cipher flag already present in the input settings
    // is cleared here when encrypt is false.
    s.Set(pf2::kCipher, in.options.encrypt);
    s.DataBeyondImage = beyondImage ? 1 : 0;
    return s;
}

// Takes the length from the string and not from a terminating zero, so an embedded zero byte shows
// up as a difference. The bytes are not converted, which means the expected text must have the
// same encoding.
std::string Show(const String& s) {
    return std::string(reinterpret_cast<const char*>(s.Bytes()),
                       static_cast<std::size_t>(s.Length()));
}

// Pairs records with files by position, so the writer must keep the input order. A failed ASSERT
// leaves only this function; the calling test goes on.
void ExpectSameRecords(const std::vector<PackageFile>& files, const Decoded& d) {
    // Must stop here on a mismatch, because the loop indexes d.records with the positions of
    // files.
    ASSERT_EQ(d.records.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        const PackageFile& f = files[i];
        const FileRecord& r = d.records[i];
        EXPECT_EQ(Show(r.name), f.name);
        EXPECT_EQ(r.kind, f.kind);
        EXPECT_EQ(r.flags, f.flags);
        EXPECT_EQ(r.attributes, f.attributes);
        EXPECT_TRUE(r.stamp == f.stamp);
        EXPECT_EQ(Show(r.info), f.info);
        // The mask test binds tighter than the conditional. A record with none of the shortcut
        // bits must come back with an empty icon path, even if the input file had one.
        EXPECT_EQ(Show(r.iconPath), f.flags & kRecordShortcutMask ? f.iconPath : "");
        EXPECT_EQ(Show(r.arguments), f.arguments);
        EXPECT_EQ(Show(r.destination), f.destination);
        EXPECT_EQ(Show(r.workingFolder), f.workingFolder);
        EXPECT_EQ(r.msiLevel, f.msiLevel);
        // Has to be fatal: std::equal below gets no end for the decoded side and reads
        // f.contents.size() bytes from r.Data().
        ASSERT_EQ(static_cast<std::size_t>(r.dataSize), f.contents.size());
        EXPECT_TRUE(std::equal(f.contents.begin(), f.contents.end(), r.Data()));
    }
}

TEST(BuilderWriterRoundTrip, EverySettingComesBack) {
    struct Case {
        const char* what;
        InstallSettings settings;
        bool encrypt;
    } cases[] = {
        {"every field, scrambled", test::FullSettings(), false},
        {"every field, enciphered", test::FullSettings(), true},
        {"conditional fields absent", test::MinimalSettings(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildInput in = Input(c.settings);
        in.options.encrypt = c.encrypt;
        Decoded d = Decode(BuildInstaller(in, test::MakeTestEngine()));
        ASSERT_EQ(d.error, 0) << "step " << d.step;
        // FirstDifference gives an empty string when the settings agree. The false stands for data
        // inside the image, which a build without files must end up with.
        EXPECT_EQ(test::FirstDifference(d.settings, Expected(in, false, d)), "");
        EXPECT_EQ(d.header.hasCipherKey, c.encrypt);
        EXPECT_EQ(d.header.recordCount, 0);
    }
}

// Sends the same files through combinations of compression, cipher, placement and block size. The
// records must come back the same each time; only the flags and the layout of the file may differ.
TEST(BuilderWriterRoundTrip, EveryRecordComesBack) {
    struct Case {
        const char* what;
        bool encrypt, compress;
        DataPlacement placement;
        std::size_t blockSize;
    } cases[] = {
        {"compressed, in the image", false, true, DataPlacement::InImage, 0},
        {"compressed, small blocks: records span blocks", false, true, DataPlacement::InImage,
         4096},
        {"stored plain", false, false, DataPlacement::InImage, 50000},
        {"enciphered and compressed", true, true, DataPlacement::InImage, 8192},
        {"enciphered, stored plain", true, false, DataPlacement::InImage, 0},
        {"beyond the image", false, true, DataPlacement::BeyondImage, 16384},
        {"beyond the image, enciphered", true, true, DataPlacement::BeyondImage, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildInput in = Input(test::MinimalSettings(), test::FilesOfEveryKind());
        // These flags are set in the input settings, so Expected carries them over and the
        // comparison below also proves that they were stored.
        in.settings.Set(pf::kCompressedBlocks, c.compress);
        in.settings.Set(pf::kCheckStubChecksum, true);
        in.options.encrypt = c.encrypt;
        in.options.placement = c.placement;
        in.options.blockSize = c.blockSize;
        WriteResult result;
        auto exe = BuildInstaller(in, test::MakeTestEngine(), &result);
        Decoded d = Decode(exe);
        ASSERT_EQ(d.error, 0) << "step " << d.step;
        bool beyond = c.placement == DataPlacement::BeyondImage;
        EXPECT_EQ(result.dataBeyondImage, beyond);
        EXPECT_EQ(test::FirstDifference(d.settings, Expected(in, beyond, d)), "");
        ExpectSameRecords(in.files, d);
        EXPECT_EQ(result.outputSize, exe.size());
        if (beyond) // the section maps header and settings; the data runs to the end of the file
            EXPECT_LT(d.layout.fileOffset + d.layout.rawSize, exe.size());
        else
            EXPECT_EQ(d.layout.fileOffset + d.layout.rawSize, exe.size());
    }
}

// Leaves the placement at its default and expects this small payload inside the image. The
// threshold itself is only checked for its range, above 128 MiB and at most 512 MiB, because
// crossing it would take a payload of that size.
TEST(BuilderWriterRoundTrip, AutomaticPlacementFollowsThePayload) {
    BuildInput in = Input(test::MinimalSettings(), test::FilesOfEveryKind());
    WriteResult result;
    BuildInstaller(in, test::MakeTestEngine(), &result);
    EXPECT_FALSE(result.dataBeyondImage);
    EXPECT_GT(kBeyondImageThreshold, 0x8000000u);  // room for large products in the image
    EXPECT_LE(kBeyondImageThreshold, 0x20000000u); // yet mappable by a 32-bit process
}

// Runs with and without a COFF symbol table in the engine, as the image given back must hold the
// engine's bytes in both cases.
TEST(BuilderWriterRoundTrip, UninstallerImageIsTheEngineAgain) {
    for (bool symbols : {false, true}) {
        SCOPED_TRACE(symbols ? "with a COFF symbol table" : "stripped");
        auto engine = test::MakeTestEngine({.symbolTable = symbols});
        BuildInput in = Input(test::MinimalSettings(), test::FilesOfEveryKind());
        in.settings.Set(pf2::kUninstallerWithoutPackage, true);
        Decoded d = Decode(BuildInstaller(in, engine));
        ASSERT_EQ(d.error, 0) << "step " << d.step;
        ASSERT_FALSE(d.uninstaller.wholeFile);
        const std::uint8_t* u = d.uninstaller.bytes.Bytes();
        std::vector<std::uint8_t> image(u, u + d.uninstaller.bytes.Length());
        // The engine's own bytes again, padded to the page the package began on, but
        // for the PE checksum field.
        ASSERT_EQ(image.size(), (engine.size() + 0xFFF) / 0x1000 * 0x1000);
        // The test engine has its PE header at 0x80, and the checksum field lies 88 bytes further:
        // 4 for the signature, 20 for the file header, 64 into the optional header. Clearing it
        // only in the image works because the engine's own field is zero.
        std::memset(&image[0x80 + 88], 0, 4);
        EXPECT_TRUE(std::equal(engine.begin(), engine.end(), image.begin()));
        // The size check above makes this range valid. An engine of 0x1234 bytes, for example,
        // gives an image of 0x2000, so 0xDCC bytes of padding must be zero; one of exactly 0x2000
        // bytes has no padding at all.
        EXPECT_TRUE(std::all_of(image.begin() + engine.size(), image.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

// The header check covers what no other checksum does: a flag or a record
// size flipped in the header is refused before any record is read.
TEST(BuilderWriterHeaderCheck, EachCoveredHeaderFieldFlippedIsDamaged) {
    for (bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "enciphered" : "scrambled");
        BuildInput in = Input(test::MinimalSettings(), test::FilesOfEveryKind());
        in.options.encrypt = encrypt;
        const auto exe = BuildInstaller(in, test::MakeTestEngine());
        Decoded d = Decode(exe);
        // The untouched package must decode first. That supplies the offsets and shows that the
        // flipped bit alone causes the errors below.
        ASSERT_EQ(d.error, 0) << "step " << d.step;
        // The package starts at the section's file offset with 4 bytes and the version text, whose
        // sizeof includes its terminating zero. The flags follow directly, and the record sizes
        // start 32 bytes after them.
        const std::size_t flags2 = d.layout.fileOffset + 4 + sizeof VD_VERSION;
        const std::size_t sizes = flags2 + 32;
        struct Flip {
            const char* what;
            // Offset into the whole executable, not into the section. The last record size, with
            // four bytes per record, lies at sizes + 8 if there are three files.
            std::size_t at;
            std::uint8_t mask;
        } flips[] = {
            {"the version's dot (still the same version)", flags2 - 5, 0x01},
            {"a ProductFlags2 bit", flags2, 0x04},
            {"a high ProductFlags2 bit", flags2 + 3, 0x80},
            {"the first record size", sizes, 0x01},
            {"the last record size", sizes + 4 * (in.files.size() - 1), 0x02},
        };
        for (const Flip& f : flips) {
            SCOPED_TRACE(f.what);
            auto damaged = exe;
            // XOR with a nonzero mask changes the byte whatever it held. The copy is fresh for
            // each flip, so damage never adds up or cancels out.
            damaged[f.at] ^= f.mask;
            Decoded x = Decode(damaged);
            EXPECT_EQ(x.error, kErrorHeaderCheck);
            // The step matters as much as the error: it shows that the header check refused the
            // package, and not some later stage that stumbled over the wrong value.
            EXPECT_EQ(x.step, 4);
        }
    }
}

TEST(BuilderWriterHeaderCheck, FieldNamesItsLayoutAndEveryInputCounts) {
    // Two little-endian 32-bit sizes, 1 and 2, matching the count of 2 passed below.
    const std::uint8_t sizes[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    const std::uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint32_t sum = HeaderFieldsChecksum(0x1000, 2, sizes, key);
    HeaderCheckBlock field;
    WriteHeaderCheck(sum, field);
    // Rebuilds the sum from its little-endian bytes. The top byte is widened to unsigned first,
    // since a value of 0x80 or more shifted by 24 would not fit a signed int.
    EXPECT_EQ(field[0] | field[1] << 8 | field[2] << 16 | std::uint32_t(field[3]) << 24, sum);
    EXPECT_EQ(field[4], kHeaderCheckLayout);
    EXPECT_TRUE(std::all_of(field + 5, field + 20, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(CheckHeaderField(field, sum), HeaderCheckState::Sound);

    const std::uint8_t otherSizes[8] = {1, 0, 0, 0, 3, 0, 0, 0};
    const std::uint8_t otherKey[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    // Each line changes a single argument, so an input that dropped out of the sum would fail its
    // own line. The last one shows that having no key differs from having this one.
    EXPECT_NE(HeaderFieldsChecksum(0x1001, 2, sizes, key), sum);
    EXPECT_NE(HeaderFieldsChecksum(0x1000, 1, sizes, key), sum);
    EXPECT_NE(HeaderFieldsChecksum(0x1000, 2, otherSizes, key), sum);
    EXPECT_NE(HeaderFieldsChecksum(0x1000, 2, sizes, otherKey), sum);
    EXPECT_NE(HeaderFieldsChecksum(0x1000, 2, sizes, nullptr), sum);

    // Zeros are the older packages: absent, not damaged. Anything else must be ours.
    HeaderCheckBlock zero = {};
    EXPECT_EQ(CheckHeaderField(zero, sum), HeaderCheckState::Absent);
    // One byte from each part of the 20-byte field: 0 lies in the sum, 4 is the layout, 5 and 19
    // are the ends of the zero filling. Even the filling must be intact for the field to count as
    // sound.
    for (int i : {0, 4, 5, 19}) {
        HeaderCheckBlock bad;
        std::memcpy(bad, field, sizeof bad);
        bad[i] ^= 0x10;
        EXPECT_EQ(CheckHeaderField(bad, sum), HeaderCheckState::Damaged) << "byte " << i;
    }
}

TEST(BuilderWriterRoundTrip, ChecksumsTheEngineAndLoaderCompare) {
    BuildInput in = Input(test::FullSettings(), test::FilesOfEveryKind());
    auto exe = BuildInstaller(in, test::MakeTestEngine());
    Decoded d = Decode(exe);
    ASSERT_EQ(d.error, 0) << "step " << d.step;
    // Offset 60 of the DOS header holds the position of the PE header.
    std::uint32_t h = test::Le32(exe, 60);
    EXPECT_EQ(test::Le32(exe, h + 88), ComputePeChecksum(exe, h + 88));
    // The range starts just behind the 4-byte PE checksum and ends where the package begins. With
    // h = 0x80 and the package at 0x1000 it covers 0xF24 bytes from 0xDC. Leaving the PE checksum
    // out avoids a circle, as that one covers the whole file, this stored sum included.
    EXPECT_EQ(d.header.stubChecksum,
              PackageChecksum(exe.data() + h + 92, d.layout.fileOffset - h - 92));
}

TEST(BuilderWriterRoundTrip, SameInputsGiveSameBytes) {
    auto engine = test::MakeTestEngine();
    auto build = [&](bool encrypt, bool random, unsigned threads) {
        BuildInput in = Input(test::FullSettings(), test::FilesOfEveryKind());
        in.options.encrypt = encrypt;
        in.options.randomCipherKey = random;
        in.options.threads = threads;
        in.options.blockSize = 8192;
        return BuildInstaller(in, engine);
    };
    // Only the thread count differs within these two pairs. The second pair also shows that a key
    // that is not random comes out the same each time.
    EXPECT_EQ(build(false, false, 1), build(false, false, 7));
    EXPECT_EQ(build(true, false, 2), build(true, false, 5));
    // Both builds use two threads, which leaves the random key as the only reason for different
    // bytes.
    EXPECT_NE(build(true, true, 2), build(true, true, 2));
    // A derived key follows the content.
    BuildInput a = Input(test::MinimalSettings(), test::FilesOfEveryKind());
    BuildInput b = a;
    a.options.encrypt = b.options.encrypt = true;
    // Just a name changes, not the contents, and the derived key must still differ.
    b.files[0].name = "other.bin";
    WriteResult ra, rb;
    BuildInstaller(a, engine, &ra);
    BuildInstaller(b, engine, &rb);
    EXPECT_NE(ra.cipherKey, rb.cipherKey);
}

// Writes each file's contents to disk, then clears them in the copy handed to WritePackage, so the
// data can only come from the source paths. The result must equal the in-memory build byte for
// byte.
TEST(BuilderWriterRoundTrip, FilesAreReadFromDisk) {
    auto dir =
        std::filesystem::temp_directory_path() / ("vd_bwriter_rt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<PackageFile> files = test::FilesOfEveryKind();
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].source = dir / ("f" + std::to_string(i));
        // The stream is a temporary that closes at the end of the statement, so the data is on
        // disk before the writer opens the file.
        std::ofstream(files[i].source, std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i].contents.data()),
                   static_cast<std::streamsize>(files[i].contents.size()));
    }
    std::vector<PackageFile> fromDisk = files;
    for (auto& f : fromDisk)
        f.contents.clear();
    BuildInput in = Input(test::MinimalSettings(), fromDisk);
    auto out = dir / "setup.exe";
    WriteResult result = WritePackage(in, test::MakeTestEngine(), out);
    std::vector<std::uint8_t> exe;
    {
        // Closed before the next build replaces it, as Windows wants.
        std::ifstream f(out, std::ios::binary);
        exe.assign(std::istreambuf_iterator<char>(f), {});
    }
    EXPECT_EQ(exe.size(), result.outputSize);
    EXPECT_EQ(exe, BuildInstaller(Input(test::MinimalSettings(), files), test::MakeTestEngine()));
    Decoded d = Decode(exe);
    ASSERT_EQ(d.error, 0) << "step " << d.step;
    ExpectSameRecords(files, d);

    // A failed build keeps the earlier output and leaves nothing behind.
    in.files[2].source = dir / "missing";
    // The third source is the missing one, so the build meets good files before it fails.
    // FilesOfEveryKind must therefore give at least three files.
    EXPECT_THROW(WritePackage(in, test::MakeTestEngine(), out), WriteError);
    EXPECT_EQ(std::filesystem::file_size(out), exe.size());
    EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe.partial"));
    std::filesystem::remove_all(dir);
}

// Each case starts from valid input and spoils one thing, so the WriteError can be put down to it.
// In the case over 1 MiB, the arguments fill 1 << 20 bytes by themselves and the record's name
// already takes the sum past that.
TEST(BuilderWriterRoundTrip, ValuesTheEngineWouldRefuseAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they change the
        // input they are given.
        void (*spoil)(BuildInput&);
    } cases[] = {
        {"empty file name", [](BuildInput& in) { in.files[0].name.clear(); }},
        {"unknown file kind", [](BuildInput& in) { in.files[0].kind = 2; }},
        {"zero byte in a record text",
         [](BuildInput& in) { in.files[1].info = std::string("a\0b", 3); }},
        {"record texts over 1 MiB",
         [](BuildInput& in) { in.files[1].arguments.assign(1 << 20, 'a'); }},
        {"21 licences", [](BuildInput& in) { in.settings.LicenseTexts.Append(String("x")); }},
        {"pause over 9999", [](BuildInput& in) { in.settings.PauseCount = 10000; }},
        {"bitmap size over 100", [](BuildInput& in) { in.settings.BitmapSize = 101; }},
        {"zero byte in a CString",
         [](BuildInput& in) {
             // The literal is split because "\02" would be read as a single octal escape. Joined,
             // the three bytes are '1', zero and '2'.
             in.settings.DisplayVersion = String::FromBytes("1\0"
                                                            "2",
                                                            3);
         }},
        {"zero unit in a WString",
         [](BuildInput& in) { in.settings.WindowTitle = String::FromBytes("a\0\0\0b\0", 6); }},
        {"odd-length UTF-16",
         [](BuildInput& in) { in.settings.ProductStartMenu = String::FromBytes("abc", 3); }},
        {"String8 over 255",
         [](BuildInput& in) {
             in.settings.NoDowngradeBelow = String(std::string(256, '1').c_str());
         }},
        {"deletion pattern is the list end",
         [](BuildInput& in) { in.settings.DeletionList[0].pattern = String(kDeletionListEnd); }},
        {"program to close is the list end",
         [](BuildInput& in) {
             in.settings.AutoCloseList[0].windowClass = String(kAutoCloseListEnd);
         }},
        {"1,001 shortcuts", [](BuildInput& in) { in.settings.Shortcuts.SetCount(1001); }},
        {"no language",
         [](BuildInput& in) {
             // Texts go along with the languages, so the table still has one text per message and
             // language and only the lack of a language is wrong.
             in.settings.Messages.languages.Clear();
             in.settings.Messages.texts.Clear();
         }},
        {"table not one text per message and language",
         [](BuildInput& in) { in.settings.Messages.texts.Remove(0); }},
        {"a file that is not there", [](BuildInput& in) { in.files[0].source = "/nonexistent/x"; }},
        {"beyond the image with too little data",
         [](BuildInput& in) {
             // One file leaves too little data for this placement, while EveryRecordComesBack
             // places the full set beyond the image without error.
             in.files.resize(1);
             in.options.placement = DataPlacement::BeyondImage;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildInput in = Input(test::FullSettings(), test::FilesOfEveryKind());
        c.spoil(in);
        EXPECT_THROW(BuildInstaller(in, test::MakeTestEngine()), WriteError);
    }
}

} // namespace
} // namespace vd::builder
