// One crafted package for each corrupt-package error the package code raises.
#include <gtest/gtest.h>

#include <functional>

#include "package/checksum.h"
#include "package/package_errors.h"
#include "package/package_reader.h"
#include "package_fixture.h"

namespace {

using namespace pkgtest;

// Stored blocks written by hand (uncompressed, not enciphered).
Bytes Block(const Bytes& stored, std::optional<int32_t> size = {},
            std::optional<uint32_t> sum = {}) {
    ByteWriter w;
    // The size override is a signed value cast to 32 bits, so -2 is written as 0xFFFFFFFE and a
    // reader that takes the field as signed sees a negative storedSize.
    w.U32(uint32_t(size ? *size : int32_t(stored.size())));
    // The sum covers the bytes really present even when size claims another length, so a case that
    // damages the size does not damage the checksum as well.
    w.U32(sum ? *sum : vd::PackageChecksum(stored.data(), stored.size()));
    w.Raw(stored);
    return w.b;
}

// Lays records out as the decoded data holds them, each as a 4-byte little-endian length followed
// by its bytes. Pass the result to Block to get a data area whose block holds whole records.
Bytes Queue(std::initializer_list<Bytes> records) {
    ByteWriter w;
    for (const Bytes& r : records) {
        w.U32(uint32_t(r.size()));
        w.Raw(r);
    }
    return w.b;
}

// Gives a complete record whose 3 data bytes match the size that RawData announces, so a case
// built from it fails on its own damage and not on a size mismatch.
Bytes OneFile() {
    FixtureRecord r;
    r.data = {1, 2, 3};
    return EncodeRecord(r);
}

// A data area given whole, with one record of 3 data bytes expected.
void RawData(FixturePackage& p, const Bytes& data) {
    // Stored blocks carry plain bytes, so the settings must not announce compressed blocks, or the
    // reader would try to inflate them.
    p.compressBlocks = false;
    // BuildSection swaps these bytes in before it computes dataLength and dataChecksum, so both
    // still agree with the raw data and the damage inside the blocks is what gets noticed.
    p.rawData = data;
    // No files are set, so the size list would be empty and the reader would ask for no record at
    // all. This one entry also makes recordCount 1.
    p.recordSizes = std::vector<uint32_t>{3};
}

// Finds a section table entry in the built file. The PE header offset is read at 60; the 4-byte
// signature and 20-byte file header give the 24, the optional header size stands at h + 20, and
// each entry takes 40 bytes. Adding 16 to the result reaches the raw size of the section.
size_t SectionEntry(const Image& image, int index) {
    const uint32_t h = Le32(image.file, 60);
    return h + 24 + Le16(image.file, h + 20) + 40 * size_t(index);
}

// One damaged package and the error number it must give. The hooks act at different stages: setup
// changes the description before the image is built, patch changes the finished bytes, and faults
// makes reads fail. An empty function means that stage is left alone.
struct Case {
    const char* name;
    int expected;
    std::function<void(FixturePackage&, ImageSpec&)> setup;
    // Runs after all checksums are computed, so a patched byte is not covered by a fresh sum,
    // unlike a change made in setup.
    std::function<void(Image&)> patch;
    // Gets the built image too, because offsets such as the end of the package section are known
    // only after building.
    std::function<void(TestImage&, const Image&)> faults;
    RunOptions options = {};
};

const Case kCases[] = {
    // Locating the section.
    {"section without file offset", vd::kErrorNoFileOffset,
     [](FixturePackage&, ImageSpec& i) { i.packageFileOffset = 0; }},
    {"section offset beyond the file", vd::kErrorSeekSection,
     [](FixturePackage&, ImageSpec& i) { i.packageFileOffset = 0x100000; }},
    {"PE offset 63", vd::kErrorPeOffset, {}, [](Image& i) { PutLe32(i.file, 60, 63); }},
    {"PE offset 4097", vd::kErrorPeOffset, {}, [](Image& i) { PutLe32(i.file, 60, 4097); }},
    {"PE offset unreadable", vd::kErrorPeOffset, {}, [](Image& i) { i.file.resize(61); }},
    {"3 sections", vd::kErrorSectionCount, [](FixturePackage&, ImageSpec& i) { i.sectionCount = 3; }},
    {"100 sections", vd::kErrorSectionCount,
     [](FixturePackage&, ImageSpec& i) { i.sectionCount = 100; }},
    {"section table past the file", vd::kErrorSectionEntry,
     [](FixturePackage&, ImageSpec& i) {
         // None of the four names is the package section, so the search cannot stop early and must
         // walk on through the table.
         i.names = {".text", ".rdata", ".data", ".bss"};
         // The table claims 99 entries of 40 bytes, 3960 in all, while only 4 entries and 4
         // sections of 512 bytes are written, so the walk leaves the file. The count is one below
         // the 100 that is refused as a section count.
         i.sectionCount = 99;
     }},
    {"section past the end of the file",
     vd::kErrorSectionBeyondFile,
     {},
     [](Image& i) { PutLe32(i.file, SectionEntry(i, 3) + 16, 0x10000); }},
    // Header.
    {"bad magic", vd::kErrorMagic, [](FixturePackage& p, ImageSpec&) { p.magic = 0xA4F23DE4; }},
    {"settingsSize 0", vd::kErrorSettingsSize,
     [](FixturePackage& p, ImageSpec&) { p.settingsSize = 0; }},
    {"settingsSize 52,428,800", vd::kErrorSettingsSize,
     [](FixturePackage& p, ImageSpec&) { p.settingsSize = 52428800; }},
    {"settings block past the section", vd::kErrorHeaderOverrun,
     [](FixturePackage& p, ImageSpec&) { p.settingsSize = 52428799; }},
    {"negative packageLength", vd::kErrorPackageLength,
     [](FixturePackage& p, ImageSpec&) { p.packageLength = 0x80000000u; }},
    {"negative recordCount", vd::kErrorRecordCount,
     [](FixturePackage& p, ImageSpec&) { p.recordCount = -1; }},
    {"size list past the section", vd::kErrorHeaderOverrun,
     [](FixturePackage& p, ImageSpec&) { p.recordCount = 0x10000000; }},
    {"record size 0x40000001", vd::kErrorRecordSize,
     [](FixturePackage& p, ImageSpec&) { p.recordSizes = std::vector<uint32_t>{0x40000001}; }},
    {"negative dataLength", vd::kErrorDataLength,
     [](FixturePackage& p, ImageSpec&) { p.dataLength = -5; }},
    {"version text without end",
     vd::kErrorHeaderOverrun,
     {},
     [](Image& i) {
         // Fill the section from the version on with non-zero bytes.
         const size_t at = i.packageOffset + 4;
         // The loop starts 4 bytes in to keep the magic intact, and runs over the padding up to
         // the raw size, since one zero left there would end the version text.
         for (size_t k = at; k < i.packageOffset + i.packageRawSize; ++k)
             i.file[k] = 'x';
     }},
    // Settings block and settings.
    {"settings do not inflate", vd::kErrorSettingsInflate, {}, {}, {}, {nullptr, 64, 0}},
    {"settings checksum", vd::kErrorSettingsChecksum,
     [](FixturePackage& p, ImageSpec&) {
         // The scramble word is the checksum too: descrambling with a wrong
         // one breaks the zlib data, whose short output then fails the sum.
         p.settingsKey = 0x12345678;
     }},
    {"enciphered settings that do not decipher", vd::kErrorSettingsChecksum,
     [](FixturePackage& p, ImageSpec&) {
         // Setting a key also sets the cipher flag and stores the key in the header, which sends
         // the reader down the decipher path.
         p.cipherKey = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
         // The replacement is made after enciphering, and settingsSize follows its 12 bytes, so
         // the header still describes the block correctly.
         p.settingsBlock = Bytes(12, 0x55); // not a multiple of 8
     }},
    {"PauseCount 10000", vd::kErrorPauseCount,
     [](FixturePackage& p, ImageSpec&) { p.settings.PauseCount = 10000; }},
    {"BitmapSize 101", vd::kErrorBitmapSize,
     [](FixturePackage& p, ImageSpec&) { p.settings.BitmapSize = 101; }},
    {"21 licences", vd::kErrorLicenseCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.licenseCount = 21; }},
    {"negative licence count", vd::kErrorLicenseCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.licenseCount = -1; }},
    {"21 read-mes", vd::kErrorReadmeCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.readmeCount = 21; }},
    {"deletion list without end", vd::kErrorDeletionList,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.omitDeletionEnd = true; }},
    {"1001 associations", vd::kErrorAssociationCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.associationCount = 1001; }},
    {"1001 shortcuts", vd::kErrorShortcutCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.shortcutCount = 1001; }},
    {"1001 uninstall values", vd::kErrorUninstallValueCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.uninstallValueCount = 1001; }},
    {"programs to close without end", vd::kErrorAutoCloseList,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.omitAutoCloseEnd = true; }},
    {"no language", vd::kErrorLanguageCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.languageCount = 0; }},
    {"201 languages", vd::kErrorLanguageCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.languageCount = 201; }},
    {"no message", vd::kErrorMessageCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.messageCount = 0; }},
    {"10001 messages", vd::kErrorMessageCount,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.messageCount = 10001; }},
    {"end marker", vd::kErrorEndMarker,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.endMarker = 0xD3E82B96; }},
    {"more messages than the stream holds", vd::kErrorEndMarker,
     [](FixturePackage& p, ImageSpec&) { p.streamFaults.messageCount = 10000; }},
    // Uninstaller image.
    {"stub unreadable",
     vd::kErrorStubRead,
     {},
     {},
     [](TestImage& t, const Image& i) { t.failLongAtZero = 512; }},
    {"stub checksum", vd::kErrorStubChecksum,
     [](FixturePackage& p, ImageSpec& i) {
         // Without this flag Steps would tell the reader not to check the stub, and the wrong sum
         // would go unnoticed.
         p.settings.Set(vd::pf::kCheckStubChecksum, true);
         // The header then keeps the stubChecksum of the fixture instead of the sum of the bytes
         // before the package.
         i.computeStubChecksum = false;
     }},
    {"bytes after the section unreadable",
     vd::kErrorTrailerRead,
     [](FixturePackage& p, ImageSpec& i) {
         p.settings.Set(vd::pf2::kUninstallerWithoutPackage, true);
         // Gives the reader bytes to fetch behind the section; the fault below makes reads
         // starting there fail.
         i.trailer = Bytes(100, 7);
     },
     {},
     [](TestImage& t, const Image& i) { t.failFrom = i.packageOffset + i.packageRawSize; }},
    {"section table reaches the package", vd::kErrorStubLayout,
     [](FixturePackage& p, ImageSpec&) { p.settings.Set(vd::pf2::kUninstallerWithoutPackage, true); },
     [](Image& i) { PutLe16(i.file, Le32(i.file, 60) + 6, 60); }},
    // Data area.
    {"data length", vd::kErrorDataAreaLength,
     [](FixturePackage& p, ImageSpec&) {
         p.files = {FixtureRecord()};
         // Only dataLength is replaced. packageLength still comes from the real data, so the two
         // header fields contradict each other.
         p.dataLength = 1000;
     }},
    {"data area past the section", vd::kErrorDataOutsideSection,
     [](FixturePackage& p, ImageSpec&) {
         p.files = {FixtureRecord()};
         // Both packageLength and dataLength grow by 600, so they still agree. Padding to 512 adds
         // at most 511 bytes to the section, so 600 is sure to reach past its end.
         p.growDataArea = 600;
     }},
    {"data checksum", vd::kErrorDataChecksum,
     [](FixturePackage& p, ImageSpec&) {
         p.files = {FixtureRecord()};
         // Replaces the sum over the whole data area; the checksum of the block inside stays
         // correct.
         p.dataChecksum = 1;
     }},
    {"block does not inflate",
     vd::kErrorBlockInflate,
     [](FixturePackage& p, ImageSpec&) { p.files = {FixtureRecord()}; },
     {},
     {},
     {nullptr, 0, 8}},
    {"stored block beyond any decodable size",
     vd::kErrorStoredBlockTooLong,
     [](FixturePackage& p, ImageSpec&) { RawData(p, Block(Bytes(400, 0))); },
     {},
     {},
     {nullptr, 0, 300}},
    {"storedSize 0", vd::kErrorStoredSize,
     [](FixturePackage& p, ImageSpec&) { RawData(p, Block({}, 0)); }},
    {"negative storedSize", vd::kErrorStoredSize,
     [](FixturePackage& p, ImageSpec&) {
         RawData(p, Block({1, 2}, -2));
     }},
    {"block checksum", vd::kErrorBlockChecksum,
     [](FixturePackage& p, ImageSpec&) { RawData(p, Block(Queue({OneFile()}), {}, 7)); }},
    {"storedSize beyond the data", vd::kErrorBlockTooLarge,
     [](FixturePackage& p, ImageSpec&) { RawData(p, Block(Queue({OneFile()}), 1000)); }},
    {"data exhausted before the records", vd::kErrorBlockTooLarge,
     [](FixturePackage& p, ImageSpec&) { RawData(p, Bytes()); }},
    {"record length above the limit", vd::kErrorRecordTooLong,
     [](FixturePackage& p, ImageSpec&) {
         // Read as a little-endian length these bytes are 0x50000000. The block itself has the
         // right size and checksum, so the record length is the fault that remains.
         RawData(p, Block({0x00, 0x00, 0x00, 0x50}));
     }},
    {"length prefix split across blocks", vd::kErrorSplitRecordLength,
     [](FixturePackage& p, ImageSpec&) {
         const Bytes q = Queue({OneFile()});
         // The first block ends after 2 of the 4 length bytes. Each half is a sound block with its
         // own size and sum.
         RawData(p, Block(Bytes(q.begin(), q.begin() + 2)));
         const Bytes rest = Block(Bytes(q.begin() + 2, q.end()));
         // Must come after RawData, which fills the optional that is extended here.
         p.rawData->insert(p.rawData->end(), rest.begin(), rest.end());
     }},
    {"record fields past its end", vd::kErrorRecordOverrun,
     [](FixturePackage& p, ImageSpec&) {
         // The name "a" and its zero use 2 of the 4 bytes, which leaves 2 for the 4-byte kind that
         // follows.
         RawData(p, Block(Queue({Bytes{'a', 0, 1, 2}})));
     }},
    {"record data past its end", vd::kErrorRecordOverrun,
     [](FixturePackage& p, ImageSpec&) {
         RawData(p, Block(Queue({OneFile()})));
         // Must follow RawData, which sets the size to 3. The record ends in 3 data bytes and a
         // 4-byte checksum; taking 4 as data leaves 3 bytes for the checksum, one too few.
         p.recordSizes = std::vector<uint32_t>{4};
     }},
    {"empty file name", vd::kErrorEmptyFileName,
     [](FixturePackage& p, ImageSpec&) {
         FixtureRecord r;
         r.name = "";
         p.files = {r};
     }},
    {"file data checksum", vd::kErrorFileChecksum,
     [](FixturePackage& p, ImageSpec&) {
         FixtureRecord r;
         r.data = {9, 9};
         // The wrong sum is part of the record before the block is formed, so the block and data
         // area checksums cover it and still match.
         r.dataChecksum = 5;
         p.files = {r};
     }},
    {"bytes left in the data area", vd::kErrorDataLeft,
     [](FixturePackage& p, ImageSpec&) {
         p.files = {FixtureRecord()};
         // A well-formed block behind the last record. The header length and checksum include it,
         // so it shows up only when the reader finishes the data area.
         p.extraData = StoredBlock({1, 2, 3}, true, std::nullopt);
     }},
    {"bytes left in the queue", vd::kErrorQueueLeft,
     [](FixturePackage& p, ImageSpec&) {
         Bytes q = Queue({OneFile()});
         // The spare byte lies inside the same block as the record, so the data area is used up
         // while one decoded byte is left over.
         q.push_back(0);
         RawData(p, Block(q));
     }},
};

// Decoding ahead on worker threads finds each damage with the same number,
// after the same statuses.
TEST(PackageErrors, EachDamageHasItsNumber) {
    // Runs the whole table once without worker threads and once with 3, expecting the same number
    // both times.
    for (int32_t threads : {0, 3}) {
        for (const Case& c : kCases) {
            // Package and layout are made anew for each run, so no damage carries over from one
            // case to the next.
            FixturePackage package;
            ImageSpec imageSpec;
            if (c.setup) c.setup(package, imageSpec);
            Image image = BuildImage(package, imageSpec);
            if (c.patch) c.patch(image);
            // Made after the patch, since it is constructed from the finished bytes.
            TestImage file(image.file);
            if (c.faults) c.faults(file, image);
            // The table is const and shared by both passes, so the thread count goes into a copy.
            RunOptions options = c.options;
            options.decodeThreads = threads;
            const Outcome out = RunPackage(file, options);
            // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the
            // message names the step that was reached.
            EXPECT_EQ(out.error, c.expected)
                << c.name << " (step " << out.step << ", " << threads << " threads)";
        }
    }
}

// The control for the table above: an undamaged package with two files must run through to the
// end, which shows that the fixture itself causes none of the errors.
TEST(PackageErrors, SoundPackagePassesEveryStep) {
    FixturePackage package;
    package.files = {FixtureRecord(), FixtureRecord()};
    const Outcome out = RunPackage(BuildImage(package).file);
    EXPECT_EQ(out.error, 0) << out.step;
    EXPECT_EQ(out.records.size(), 2u);
}

} // namespace
