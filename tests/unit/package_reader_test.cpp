// Finding the package, its header limits, the data area and the uninstaller image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "package/checksum.h"
#include "package/package_reader.h"
#include "package_fixture.h"

namespace {

using namespace pkgtest;

// Image and reader are made anew for each call, so no state passes from one case to the next.
int LocateIn(const Bytes& file) {
    TestImage image(file);
    vd::PackageReader reader(image);
    return reader.Locate();
}

// The name must match in full and in case. ".setupXY" fills the eight-byte name field without a
// closing zero, so a comparison that stopped after six characters would wrongly accept it. ".setu"
// covers the opposite mistake, a match on a prefix.
TEST(PackageLocate, SectionNames) {
    struct Case {
        std::vector<std::string> names;
        int expected;
    } cases[] = {
        {{".text", ".rdata", ".data", ".setup"}, 0}, // the last entry is found
        {{".setup", ".text", ".rdata", ".data"}, 0},
        {{".text", ".rdata", ".data", ".SETUP"}, vd::kPackageMissing},
        {{".text", ".rdata", ".data", ".setupXY"}, vd::kPackageMissing}, // all 8 bytes used
        {{".text", ".rdata", ".data", ".setu"}, vd::kPackageMissing},
    };
    for (const Case& c : cases) {
        ImageSpec layout;
        layout.names = c.names;
        EXPECT_EQ(LocateIn(BuildImage(FixturePackage(), layout).file), c.expected) << c.names.back();
    }
}

// Neither the PE header's position nor the number of sections may be taken as fixed. The offsets
// run from 64, right behind the DOS header, to 4096.
TEST(PackageLocate, HeaderOffsetAndSectionCounts) {
    struct Case {
        uint16_t peOffset;
        size_t sections;
        int expected;
    } cases[] = {
        {64, 4, 0},
        {4096, 4, 0},
        {128, 99, 0},
        {128, 5, 0},
    };
    for (const Case& c : cases) {
        ImageSpec layout;
        layout.peOffset = c.peOffset;
        // The package comes last, after sections that all share another name. With 99 sections the
        // search has to reach index 98.
        layout.names.assign(c.sections - 1, ".text");
        layout.names.push_back(".setup");
        EXPECT_EQ(LocateIn(BuildImage(FixturePackage(), layout).file), c.expected)
            << c.peOffset << "/" << c.sections;
    }
}

// Here the package is the second of four sections, so the reported index and offset cannot be
// right just because it is the first or last one.
TEST(PackageLocate, LayoutOfTheFoundSection) {
    ImageSpec layout;
    layout.names = {".text", ".setup", ".rdata", ".data"};
    const Image image = BuildImage(FixturePackage(), layout);
    TestImage file(image.file);
    vd::PackageReader reader(file);
    ASSERT_EQ(reader.Locate(), 0);
    EXPECT_EQ(reader.Layout().sectionIndex, 1);
    EXPECT_EQ(reader.Layout().fileOffset, image.packageOffset);
    EXPECT_EQ(reader.Layout().rawSize, image.packageRawSize);
    // The raw size is rounded up in the file, so it is larger than the package. The reader's limit
    // has to be the smaller value, or padding would count as package bytes.
    EXPECT_LT(reader.SectionSize(), image.packageRawSize) << "bounded by the virtual size";
    EXPECT_EQ(reader.ReadHeader(), 0);
}

// The caller owns the returned reader and gets one even when a step failed, so that a test can
// still look at the header. The image must stay alive as long as the reader.
vd::PackageReader* ReaderAfterHeader(TestImage& file, int* result) {
    auto* reader = new vd::PackageReader(file);
    *result = reader->Locate();
    // ReadHeader depends on the place found by Locate, so it runs only after that succeeded.
    // Otherwise the result of Locate is kept.
    if (*result == 0) *result = reader->ReadHeader();
    return reader;
}

// Each case changes one thing in an otherwise valid package. The settings limit is 50 MiB,
// 52,428,800 bytes, and is exclusive: one byte less passes this check and fails at the next one,
// with a different error.
TEST(PackageHeader, Limits) {
    struct Case {
        const char* name;
        std::function<void(FixturePackage&)> setup;
        int expected;
    } cases[] = {
        {"no records and no size list", [](FixturePackage& p) { p.files.clear(); }, 0},
        {"a record of 0x40000000 bytes",
         [](FixturePackage& p) { p.recordSizes = std::vector<uint32_t>{0x40000000}; }, 0},
        {"settingsSize 52,428,799 passes its range check (then overruns the section)",
         [](FixturePackage& p) { p.settingsSize = 52428799; }, vd::kErrorHeaderOverrun},
        {"settingsSize 52,428,800", [](FixturePackage& p) { p.settingsSize = 52428800; },
         vd::kErrorSettingsSize},
        {"our version with a fourth part is not ours",
         [](FixturePackage& p) { p.version = VD_VERSION ".0"; }, vd::kPackageVersionMismatch},
        {"our version with zeros before its parts is ours",
         [](FixturePackage& p) {
             // The parts are compared as numbers and not as text: a version 1.2.3 would be written
             // here as 1.02.03 and still match.
             p.version = std::to_string(VD_VERSION_MAJOR) + ".0" +
                         std::to_string(VD_VERSION_MINOR) + ".0" + std::to_string(VD_VERSION_PATCH);
         },
         0},
    };
    for (const Case& c : cases) {
        FixturePackage package;
        c.setup(package);
        const Image image = BuildImage(package);
        TestImage file(image.file);
        // -99 is none of the expected results, so a helper that failed to set the result would be
        // noticed.
        int result = -99;
        std::unique_ptr<vd::PackageReader> reader(ReaderAfterHeader(file, &result));
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

// The version is read in full before it is compared, and it stays in the header after the refusal.
// 5000 characters show that it is not cut to a small fixed buffer.
TEST(PackageHeader, VersionMismatchKeepsTheVersionRead) {
    FixturePackage package;
    package.version = std::string(5000, '9');
    const Image image = BuildImage(package);
    TestImage file(image.file);
    int result = 0;
    std::unique_ptr<vd::PackageReader> reader(ReaderAfterHeader(file, &result));
    EXPECT_EQ(result, vd::kPackageVersionMismatch);
    EXPECT_EQ(reader->Header().version.Length(), 5000);
}

// Cuts at 1000 and 4000 make three stored blocks, so the key has to work for several blocks and
// not just for the first. Checking the second record shows that the blocks also join up correctly.
TEST(PackageHeader, CipherKeyIsReadAndUsed) {
    FixturePackage package;
    package.cipherKey = std::array<uint8_t, 8>{0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4};
    FixtureRecord r;
    r.data = Bytes(3000, 0x33);
    package.files = {r, r};
    package.blockCuts = {1000, 4000};
    const Outcome out = RunPackage(BuildImage(package).file);
    ASSERT_EQ(out.error, 0) << out.step;
    ASSERT_EQ(out.records.size(), 2u);
    EXPECT_EQ(Bytes(out.records[1].Data(), out.records[1].Data() + 3000), r.data);
}

// The content is fill, fill + 7, fill + 14 and so on, modulo 256. Since 7 is odd, all 256 values
// occur before the pattern repeats, so bytes that are shifted, or taken from a file with another
// fill, do not match.
FixtureRecord File(const std::string& name, size_t size, uint8_t fill) {
    FixtureRecord r;
    r.name = name;
    r.data = Bytes(size, fill);
    for (size_t i = 0; i < size; ++i)
        r.data[i] = uint8_t(fill + i * 7);
    return r;
}

TEST(PackageData, RecordSpanningThreeBlocksIsDeliveredWhole) {
    FixturePackage package;
    package.files = {File("a.bin", 100, 1), File("b.bin", 5000, 2)};
    // This is where the second record's length prefix starts: the first record's bytes plus its
    // own four-byte prefix. The first cut then falls ten bytes into the second record, the other
    // one 2000 bytes in, so that record needs the end of block one, all of block two and block
    // three.
    const size_t second = 4 + EncodeRecord(package.files[0]).size();
    package.blockCuts = {second + 10, second + 2000};
    // With 0 threads blocks are decoded when they are needed, with 2 they are decoded ahead by
    // workers. Both ways must deliver the same records and the same block count.
    for (int32_t threads : {0, 2}) {
        RunOptions options;
        options.decodeThreads = threads;
        const Outcome out = RunPackage(BuildImage(package).file, options);
        ASSERT_EQ(out.error, 0) << out.step;
        EXPECT_EQ(out.blocksLoaded, 3);
        ASSERT_EQ(out.records.size(), 2u);
        EXPECT_EQ(std::string(out.records[1].name.CStr()), "b.bin");
        EXPECT_EQ(Bytes(out.records[1].Data(), out.records[1].Data() + 5000),
                  package.files[1].data);
    }
}

// A record with more data than kStreamedDataAbove comes with its fields only;
// its data is read in pieces and checked at its end, whatever was read of it.
TEST(PackageData, LargeRecordIsStreamedAndCheckedAtItsEnd) {
    // Just above the limit, so this record is streamed while its two small neighbours are
    // delivered whole.
    const size_t big = size_t(vd::kStreamedDataAbove) + 123457;
    struct Case {
        const char* what;
        int32_t readFirst; // bytes read before EndRecordData; -1: all
        bool damaged;
        int end;
    } cases[] = {
        {"read whole", -1, false, 0},
        {"read in part (not written)", 1000, false, 0},
        {"damaged data", -1, true, vd::kErrorFileChecksum},
        {"damaged, not read", 0, true, vd::kErrorFileChecksum},
    };
    for (const Case& c : cases) {
        for (int32_t threads : {0, 2}) {
            SCOPED_TRACE(std::string(c.what) + (threads ? ", decoded ahead" : ""));
            FixturePackage package;
            package.files = {File("a.bin", 100, 1), File("big.bin", big, 2), File("c.bin", 300, 3)};
            // The recorded sum is made wrong while the data stays intact. The bytes read below
            // therefore still match the model in the damaged cases, and the error can appear only
            // when the record ends.
            if (c.damaged) package.files[1].dataChecksum = 12345;
            // The cuts lie 77 bytes past each full mebibyte, so block borders do not fall on round
            // positions in the data.
            for (size_t cut = 1 << 20; cut < big; cut += 1 << 20)
                package.blockCuts.push_back(cut + 77);
            const Image image = BuildImage(package);
            TestImage file(image.file);
            vd::PackageReader reader(file);
            reader.SetDecodeThreads(threads);
            ASSERT_EQ(reader.Locate(), 0);
            ASSERT_EQ(reader.ReadHeader(), 0);
            ASSERT_EQ(reader.OpenDataArea(false, true), 0);
            vd::FileRecord r;
            // The small record comes first and arrives with its data, so streaming must be decided
            // for each record by its size.
            ASSERT_EQ(reader.BeginFileRecord(&r), 0);
            EXPECT_FALSE(r.streamed);
            ASSERT_EQ(reader.BeginFileRecord(&r), 0);
            ASSERT_TRUE(r.streamed);
            EXPECT_EQ(std::string(r.name.CStr()), "big.bin");
            EXPECT_EQ(size_t(r.dataSize), big);
            const size_t wanted = c.readFirst < 0 ? big : size_t(c.readFirst);
            Bytes read(wanted);
            // Pieces of 300001 bytes do not line up with the blocks, so some reads have to take
            // the end of one block and the start of the next. The last piece is shortened to what
            // is left.
            for (size_t done = 0; done < wanted;) {
                const size_t n = std::min<size_t>(wanted - done, 300001);
                ASSERT_EQ(reader.ReadRecordData(read.data() + done, int32_t(n)), 0);
                done += n;
            }
            EXPECT_TRUE(std::equal(read.begin(), read.end(), package.files[1].data.begin()));
            // One byte more than is left: a single byte after a full read, or big - 999 bytes
            // after reading 1000. The refused read must not use up data or change the sum, because
            // EndRecordData is still expected to give the normal result afterwards.
            Bytes beyond(big - wanted + 1);
            EXPECT_EQ(reader.ReadRecordData(beyond.data(), int32_t(beyond.size())),
                      vd::kErrorRecordOverrun)
                << "more than is left";
            // Ending the record also covers the data that was not read: it is passed over and
            // summed. That is why damage is found even when no byte was requested.
            ASSERT_EQ(reader.EndRecordData(), c.end);
            // A failed record ends the case. The checks that follow need the reader to stand at
            // the start of the next record.
            if (c.end) continue;
            ASSERT_EQ(reader.BeginFileRecord(&r), 0);
            EXPECT_FALSE(r.streamed);
            EXPECT_EQ(Bytes(r.Data(), r.Data() + 300), package.files[2].data);
            // Ending a record that was not streamed is allowed and changes nothing, so a caller
            // can treat both kinds alike.
            EXPECT_EQ(reader.EndRecordData(), 0);
            EXPECT_EQ(reader.FinishDataArea(), 0);
        }
    }
}

TEST(PackageData, EmptyDecodedBlockAddsNothing) {
    for (int32_t threads : {0, 2}) {
        for (bool compress : {true, false}) {
            FixturePackage package;
            package.compressBlocks = compress;
            package.files = {File("a.bin", 10, 1), File("b.bin", 10, 2)};
            // Two equal cuts at the start of the second record leave a block with no decoded bytes
            // between two full ones. The reader must go on to the next block and not take it for
            // the end of the data.
            const size_t second = 4 + EncodeRecord(package.files[0]).size();
            package.blockCuts = {second, second}; // an empty block between the two records
            if (!compress) {
                // An uncompressed empty block would have storedSize 0: not allowed.
                package.blockCuts = {second};
            }
            RunOptions options;
            options.decodeThreads = threads;
            const Outcome out = RunPackage(BuildImage(package).file, options);
            EXPECT_EQ(out.error, 0) << out.step;
            EXPECT_EQ(out.records.size(), 2u);
            // The empty block counts as loaded, since its compressed form still has stored bytes.
            // The uncompressed variant has one cut and therefore two blocks.
            EXPECT_EQ(out.blocksLoaded, compress ? 3 : 2);
        }
    }
}

// Many small blocks, some records spanning several: blocks decoded ahead on
// workers give the same records, the same statuses and, when a block read
// fails part-way, the same error with the same size and offset, after the
// same records.
TEST(PackageData, DecodingAheadChangesNothingTheRecordsSee) {
    FixturePackage package;
    package.dataBeyondImage = true;
    // Sizes run from 0 for the first file up to 4925 for i = 25. With blocks of 1500 decoded bytes
    // this gives both blocks that hold several records and records that span several blocks.
    for (int i = 0; i < 30; i++)
        package.files.push_back(File("f" + std::to_string(i), size_t(i * 397 % 5000), uint8_t(i)));
    // The total counts the four-byte prefix of every record, because the cuts are positions in the
    // prefixed sequence. The strict bound in the next loop keeps the last block from being empty.
    size_t total = 0;
    for (const FixtureRecord& r : package.files)
        total += 4 + EncodeRecord(r).size();
    for (size_t cut = 1500; cut < total; cut += 1500)
        package.blockCuts.push_back(cut);
    // The order matters: the package is reused, and once the key is set it stays set. The passes
    // without a cipher have to come first.
    for (bool cipher : {false, true}) {
        for (bool compress : {true, false}) {
            package.compressBlocks = compress;
            if (cipher) package.cipherKey = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
            const Image image = BuildImage(package);
            // -1 turns failures off. The other value places the first failing read somewhat past
            // the middle of the file, so a number of blocks load before it.
            for (int64_t failAt : {int64_t(-1), int64_t(image.file.size() / 2 + 1000)}) {
                std::vector<Outcome> outs;
                for (int32_t threads : {0, 1, 3}) {
                    // A new image for each run keeps the failure settings and the reads of one run
                    // out of the next.
                    TestImage file(image.file);
                    file.failFrom = failAt;
                    // Block reads are shorter than 4096 bytes here, while the pass that checks the
                    // whole area reads longer pieces. The limit lets that pass succeed, so the
                    // error arises in the middle of the records.
                    file.failShorterThan = 4096;
                    RunOptions options;
                    options.decodeThreads = threads;
                    outs.push_back(RunPackage(file, options));
                }
                const std::string what = std::string(cipher ? "cipher " : "") +
                                         (compress ? "compressed" : "plain") +
                                         (failAt >= 0 ? ", failing read" : "");
                EXPECT_EQ(outs[0].error, failAt >= 0 ? vd::kPackageDataReadFailed : 0) << what;
                // More than ten blocks must have been loaded, also in the failing runs. Otherwise
                // the comparison would say little about work that was done ahead.
                EXPECT_GT(outs[0].blocksLoaded, 10) << what;
                // The run without threads is the reference. A worker may meet the bad block early,
                // but the error, its size and offset and the block count must appear as if the
                // blocks had been read one by one.
                for (size_t k = 1; k < outs.size(); k++) {
                    EXPECT_EQ(outs[k].error, outs[0].error) << what;
                    EXPECT_EQ(outs[k].blocksLoaded, outs[0].blocksLoaded) << what;
                    EXPECT_EQ(outs[k].failedRead.size, outs[0].failedRead.size) << what;
                    EXPECT_EQ(outs[k].failedRead.offset, outs[0].failedRead.offset) << what;
                    ASSERT_EQ(outs[k].records.size(), outs[0].records.size()) << what;
                    for (size_t r = 0; r < outs[0].records.size(); r++)
                        EXPECT_EQ(outs[k].records[r].bytes, outs[0].records[r].bytes) << what;
                }
                // Comparing runs with each other would miss a mistake they share, so the
                // successful case is also checked against the model: the number of records and the
                // bytes of the last one.
                if (failAt < 0) {
                    ASSERT_EQ(outs[0].records.size(), package.files.size());
                    const FixtureRecord& last = package.files.back();
                    EXPECT_EQ(Bytes(outs[0].records.back().Data(),
                                    outs[0].records.back().Data() + last.data.size()),
                              last.data);
                }
            }
        }
    }
}

FixturePackage LargePackageBeyondImage() {
    FixturePackage package;
    package.dataBeyondImage = true;
    package.compressBlocks = false;
    package.files = {File("one.bin", 3 << 20, 5), File("two.bin", 700000, 9)};
    // The cuts make four blocks. The third is the largest at slightly more than 1 MiB, and the
    // last begins 100 bytes into the second record. Without compression the stored blocks stay
    // about as large as their content, which gives the read sizes in the tests a meaning.
    const size_t second = 4 + EncodeRecord(package.files[0]).size();
    package.blockCuts = {1 << 20, 2 << 20, second + 100};
    return package;
}

// The second record starts in the third block and ends in the fourth, so its content also shows
// that reading continues correctly past a block border in the area after the image.
TEST(PackageData, BeyondTheImageIsCheckedAndReadInPieces) {
    const FixturePackage package = LargePackageBeyondImage();
    const Image image = BuildImage(package);
    TestImage file(image.file);
    const Outcome out = RunPackage(file);
    ASSERT_EQ(out.error, 0) << out.step;
    ASSERT_EQ(out.records.size(), 2u);
    EXPECT_EQ(Bytes(out.records[1].Data(), out.records[1].Data() + 700000), package.files[1].data);
    // No read holds more than a checking chunk or one stored block: never the
    // whole 3.7 MiB area.
    EXPECT_LE(file.longestRead, size_t(2 << 20));
    EXPECT_GE(out.uninstaller.length, 0);
}

TEST(PackageData, BeyondTheImageReadFailureIsReported) {
    const Image image = BuildImage(LargePackageBeyondImage());
    TestImage file(image.file);
    // Reads that start before this point still work, so Locate and ReadHeader succeed and the
    // failure falls into the check of the data area.
    file.failFrom = int64_t(image.packageOffset) + (2 << 20) + 10; // the fourth chunk
    vd::PackageReader reader(file);
    ASSERT_EQ(reader.Locate(), 0);
    ASSERT_EQ(reader.ReadHeader(), 0);
    EXPECT_EQ(reader.OpenDataArea(true, false), vd::kPackageDataReadFailed);
    // The size reported is that of the whole data area, not of the piece whose read failed.
    EXPECT_EQ(reader.LastFailedRead().size, reader.Header().dataLength);
}

// The data area must end where the certificate begins, except for zero bytes used as alignment.
// Other bytes in that gap are not taken for padding and give a length error.
TEST(PackageData, CertificateAtTheEndBoundsTheDataArea) {
    struct Case {
        const char* name;
        size_t padding;
        uint8_t padByte;
        bool beyond;
        int expected;
    } cases[] = {
        {"signed, data beyond the image", 0, 0, true, 0},
        {"signed with alignment zeros", 5, 0, true, 0},
        {"signed with non-zero filler", 5, 0xCC, true, vd::kErrorDataAreaLength},
        {"signed, data in the image", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        FixturePackage package;
        package.dataBeyondImage = c.beyond;
        package.files = {File("a.bin", 300, 3)};
        ImageSpec layout;
        layout.certificate = Bytes(64, 0xA5);
        layout.certificatePadding = c.padding;
        Image image = BuildImage(package, layout);
        if (c.padByte) {
            // The fixture pads with zeros, so other filler is written over it afterwards. With
            // five bytes of padding and a 64-byte certificate it starts 69 bytes before the end of
            // the file.
            const size_t at = image.file.size() - 64 - c.padding;
            std::memset(&image.file[at], c.padByte, c.padding);
        }
        EXPECT_EQ(RunPackage(image.file).error, c.expected) << c.name;
    }
}

TEST(PackageData, CertificateThatDoesNotEndTheFileIsIgnored) {
    FixturePackage package;
    package.dataBeyondImage = true;
    package.files = {File("a.bin", 300, 3)};
    ImageSpec layout;
    layout.certificate = Bytes(64, 0xA5);
    Image image = BuildImage(package, layout);
    image.file.push_back(0); // the certificate no longer ends the file
    // Once the entry is ignored, the 64 certificate bytes and the added one count as ordinary
    // bytes after the data area, and the length no longer fits.
    EXPECT_EQ(RunPackage(image.file).error, vd::kErrorDataAreaLength);
}

// Signing fills the certificate entry (inside the summed range) and the PE
// CheckSum (before it) after the stub checksum was written; neither breaks the
// stub check, while any other byte of the range still does.
TEST(UninstallerImage, StubCheckHoldsAfterSigning) {
    // Offsets from the PE header: CheckSum is at 88, the summed range begins at 92 with the
    // subsystem field, and the certificate entry takes 152 to 159. The damage at 24 + 96 + 40 =
    // 160 therefore hits the first byte after the entry.
    struct Case {
        const char* name;
        bool beyond, certificate;
        size_t damageAt; // from the PE header; 0: none
        int expected;
    } cases[] = {
        {"unsigned, the plain sum", false, false, 0, 0},
        {"signed, data in the image", false, true, 0, 0},
        {"signed, data beyond the image", true, true, 0, 0},
        {"signed, PE CheckSum set", false, true, 88, 0},
        {"signed, subsystem changed", false, true, 92, vd::kErrorStubChecksum},
        {"signed, byte after the entry changed", true, true, 24 + 96 + 40, vd::kErrorStubChecksum},
    };
    for (const Case& c : cases) {
        FixturePackage package = c.beyond ? LargePackageBeyondImage() : FixturePackage();
        package.settings.Set(vd::pf::kCheckStubChecksum, true);
        package.settings.Set(vd::pf2::kUninstallerWithoutPackage, true);
        ImageSpec layout;
        if (c.certificate) layout.certificate = Bytes(40, 0x5C);
        Image image = BuildImage(package, layout);
        // Offset 60 of the DOS header holds the position of the PE header, from which the other
        // header offsets are counted.
        const uint32_t h = Le32(image.file, 60);
        if (!c.certificate) {
            // Unsigned, its stub checksum is the plain sum that installers have always carried.
            const size_t stubChecksumAt = image.packageOffset + 4 + 7 + 12;
            // The range runs from the subsystem field up to the package, so the CheckSum field and
            // the package itself are not part of it.
            EXPECT_EQ(Le32(image.file, stubChecksumAt),
                      vd::PackageChecksum(&image.file[h + 92], image.packageOffset - (h + 92)));
        }
        // The byte changes after the image was built, when the stub checksum is already stored. A
        // change at 88 has to go unnoticed, because it lies before the range.
        if (c.damageAt) image.file[h + c.damageAt] ^= 0x21;
        const Outcome out = RunPackage(image.file);
        EXPECT_EQ(out.error, c.expected) << c.name << " (" << out.step << ")";
        if (c.expected == 0 && c.beyond)
            EXPECT_EQ(out.uninstaller.length, int64_t(image.packageOffset)) << c.name;
    }
}

// Without kUninstallerWithoutPackage the uninstaller is the installer file itself, so its length
// is the full file size and includes the package.
TEST(UninstallerImage, WholeFileWhenThePackageStays) {
    const Image image = BuildImage(FixturePackage());
    const Outcome out = RunPackage(image.file);
    ASSERT_EQ(out.error, 0) << out.step;
    EXPECT_TRUE(out.uninstaller.wholeFile);
    EXPECT_EQ(out.uninstaller.length, int64_t(image.file.size()));
}

TEST(UninstallerImage, PackageSectionIsCutOut) {
    FixturePackage package;
    package.settings.Set(vd::pf2::kUninstallerWithoutPackage, true);
    package.settings.Set(vd::pf::kCheckStubChecksum, true);
    ImageSpec layout;
    // With the package in the second slot, two sections follow it. Their table entries and their
    // data both have to move when it is removed, which a package in the last slot would not show.
    layout.names = {".text", ".setup", ".rdata", ".data"};
    layout.trailer = Bytes(100, 0x77);
    const Image image = BuildImage(package, layout);
    const Outcome out = RunPackage(image.file);
    ASSERT_EQ(out.error, 0) << out.step;
    ASSERT_FALSE(out.uninstaller.wholeFile);
    const Bytes u(out.uninstaller.bytes.Bytes(),
                  out.uninstaller.bytes.Bytes() + out.uninstaller.bytes.Length());
    // The file shrinks by the raw size, which includes the section's padding, and not by the
    // smaller size of the package.
    EXPECT_EQ(u.size(), image.file.size() - image.packageRawSize);
    EXPECT_EQ(int64_t(u.size()), out.uninstaller.length);

    const uint32_t h = Le32(image.file, 60);
    // Offset 6 is the section count, here 4 less 1. Offsets 32 and 80 are the sizes of initialized
    // data and of the image, both reduced by the package's raw size.
    EXPECT_EQ(Le16(u, h + 6), 3);
    EXPECT_EQ(Le32(u, h + 32), Le32(image.file, h + 32) - image.packageRawSize);
    EXPECT_EQ(Le32(u, h + 80), Le32(image.file, h + 80) - image.packageRawSize);
    // The section table follows the optional header, whose size is stored at offset 20. Reading it
    // avoids relying on a fixed header size.
    const size_t table = h + 24 + Le16(image.file, h + 20);
    // The entries after the package moved down one slot, their data with them.
    for (int i = 1; i < 3; ++i) {
        // A table entry has 40 bytes, with the data's file offset at byte 20. Slot i in the result
        // was slot i + 1 in the installer, hence the extra 40 in the comparison below.
        const size_t e = table + 40 * i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u[e])), i == 1 ? ".rdata" : ".data");
        const uint32_t offset = Le32(u, e + 20);
        EXPECT_EQ(offset, Le32(image.file, e + 40 + 20) - image.packageRawSize);
        // The fixture fills a section with 0x40 plus its original index. For i = 1 this is .rdata,
        // once at index 2, so the byte must be 0x42. A moved offset without moved data would fail
        // here.
        EXPECT_EQ(u[offset], uint8_t(0x40 + i + 1)) << "the section's own bytes are there";
    }
    EXPECT_EQ(Bytes(u.end() - 100, u.end()), Bytes(100, 0x77)) << "the trailer follows";
}

TEST(UninstallerImage, DataBeyondTheImageAndCertificateStayOut) {
    FixturePackage package = LargePackageBeyondImage();
    package.settings.Set(vd::pf2::kUninstallerWithoutPackage, true);
    ImageSpec layout;
    layout.certificate = Bytes(32, 1);
    const Image image = BuildImage(package, layout);
    const Outcome out = RunPackage(image.file);
    ASSERT_EQ(out.error, 0) << out.step;
    EXPECT_EQ(out.uninstaller.length, int64_t(image.packageOffset)) << "just the stub";
    const uint32_t h = Le32(image.file, 60);
    // 400 bytes are enough to reach the certificate entry in the headers, so the rest is not
    // copied.
    const Bytes u(out.uninstaller.bytes.Bytes(), out.uninstaller.bytes.Bytes() + 400);
    // Data directories start 96 bytes into the optional header and take eight bytes each; the
    // certificate is number 4, hence 32. Offset and size must both be 0, since they would point
    // past the end of the shortened file.
    EXPECT_EQ(Le32(u, h + 24 + 96 + 32), 0u) << "no stale certificate entry";
    EXPECT_EQ(Le32(u, h + 24 + 96 + 36), 0u);
}

} // namespace

namespace {

// The record the builder appends for an uninstaller of `length` bytes whose
// signing added `tail` (the certificate table right at `length`), in a file of
// `fileSize` bytes before the record.
Bytes SignatureRecord(size_t length, const Bytes& tail, size_t fileSize, uint32_t peChecksum) {
    Bytes r = tail;
    // Zeros bring the end of the record to a multiple of 8 in the file. If file, tail and fields
    // leave a remainder of 3, five zeros are added. With remainder 0 the outer modulo turns 8 into
    // none.
    r.resize(tail.size() + (8 - (fileSize + tail.size() + vd::kSignatureRecordFields) % 8) % 8);
    // Appends a word with its low byte first, independent of the host's byte order.
    auto put = [&r](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r.push_back(uint8_t(v >> (8 * i)));
    };
    put(peChecksum);
    put(uint32_t(length));
    put(uint32_t(tail.size()));
    put(uint32_t(tail.size()));
    // The record's full length. The 12 stands for this word, the checksum and the magic, which are
    // not in r yet when the value is computed.
    put(uint32_t(r.size() + 12));
    // The sum covers everything before it, including the tail, the padding and the record's
    // length, so it has to be put after them. The magic that follows is outside it.
    put(vd::PackageChecksum(r.data(), r.size()));
    put(vd::kSignatureRecordMagic);
    return r;
}

// Keeps the inputs of an unsigned build together with its result. A signature record needs the
// uninstaller's length and the file's size, and both are known only after such a build has been
// run.
struct SignedCase {
    FixturePackage package;
    ImageSpec layout;
    Outcome unsignedRun;
    size_t unsignedSize = 0;
};

// The same package and layout are built again later with a record added, so differences in the
// uninstaller come from the record alone.
SignedCase Unsigned(bool beyond) {
    SignedCase c;
    c.package = beyond ? LargePackageBeyondImage() : FixturePackage();
    c.package.settings.Set(vd::pf2::kUninstallerWithoutPackage, true);
    c.package.settings.Set(vd::pf::kCheckStubChecksum, true);
    const Image image = BuildImage(c.package, c.layout);
    c.unsignedSize = image.file.size();
    c.unsignedRun = RunPackage(image.file);
    return c;
}

// The installer carries the uninstaller's signature: the uninstaller gets it,
// with its PE CheckSum and certificate entry, and nothing else changes.
TEST(UninstallerSignature, TheUninstallerGetsItsOwnSignature) {
    for (bool beyond : {false, true}) {
        SignedCase c = Unsigned(beyond);
        ASSERT_EQ(c.unsignedRun.error, 0) << c.unsignedRun.step;
        // This refers into c.unsignedRun, which is left unchanged below while just the layout gets
        // new parts.
        const vd::String& plain = c.unsignedRun.uninstaller.bytes;
        const size_t length = size_t(plain.Length());
        const Bytes tail(300, 0xC3);
        c.layout.signatureRecord = SignatureRecord(length, tail, c.unsignedSize, 0x0004ABCD);
        c.layout.certificate = Bytes(48, 0x5A); // the installer's own signature
        const Image image = BuildImage(c.package, c.layout);
        // The installer's certificate follows the record directly and must start at a multiple of
        // 8. The record's own padding achieves that without extra bytes between them.
        EXPECT_EQ((c.unsignedSize + c.layout.signatureRecord.size()) % 8, 0u);
        const Outcome out = RunPackage(image.file);
        ASSERT_EQ(out.error, 0) << out.step << (beyond ? " beyond" : " in image");
        const Bytes u(out.uninstaller.bytes.Bytes(),
                      out.uninstaller.bytes.Bytes() + out.uninstaller.bytes.Length());
        ASSERT_EQ(u.size(), length + tail.size());
        EXPECT_EQ(out.uninstaller.length, int64_t(u.size()));
        const uint32_t h = Le32(image.file, 60), entry = h + 24 + 96 + 32;
        // The PE CheckSum comes from the record. The entry's offset equals the old length, because
        // the tail is appended right there, and its size is that of the tail, 300, not of the
        // installer's 48-byte certificate.
        EXPECT_EQ(Le32(u, h + 88), 0x0004ABCDu);
        EXPECT_EQ(Le32(u, entry), length);
        EXPECT_EQ(Le32(u, entry + 4), tail.size());
        EXPECT_EQ(Bytes(u.begin() + length, u.end()), tail);
        for (size_t i = 0; i < length; ++i) {
            // The four bytes of the CheckSum and the eight of the certificate entry may differ.
            // All other bytes must equal the unsigned uninstaller.
            if ((i >= h + 88 && i < h + 92) || (i >= entry && i < entry + 8)) continue;
            ASSERT_EQ(u[i], uint8_t(plain.Bytes()[i])) << "byte " << i;
        }
    }
}

// A record whose sum or length is wrong stops the run with an error. A sound record made for an
// uninstaller of another length is passed over, and the uninstaller then stays unsigned.
TEST(UninstallerSignature, DamagedOrForeignRecords) {
    SignedCase c = Unsigned(true);
    ASSERT_EQ(c.unsignedRun.error, 0);
    const size_t length = size_t(c.unsignedRun.uninstaller.bytes.Length());
    // Built here for its size alone, which locates the length word 12 bytes before the end. The
    // records in the loop have the same size, since their tails and the file size before them are
    // equal.
    const Bytes record = SignatureRecord(length, Bytes(64, 1), c.unsignedSize, 1);
    struct Case {
        const char* name;
        size_t flip; // the record's byte to change; SIZE_MAX: none
        size_t forLength;
        int expected;
        bool signedUninstaller;
    } cases[] = {
        {"sound", SIZE_MAX, length, 0, true},
        {"a tail byte changed", 10, length, vd::kErrorSignatureRecord, false},
        {"its length changed", record.size() - 12, length, vd::kErrorSignatureRecord, false},
        {"made for other bytes", SIZE_MAX, length + 8, 0, false},
    };
    for (const Case& k : cases) {
        ImageSpec layout;
        layout.signatureRecord = SignatureRecord(k.forLength, Bytes(64, 1), c.unsignedSize, 1);
        // The change comes after the checksum was computed, so it is not covered by it. Index 10
        // lies in the 64-byte tail, and size - 12 is the low byte of the record's length.
        if (k.flip != SIZE_MAX) layout.signatureRecord[k.flip] ^= 0x10;
        const Outcome out = RunPackage(BuildImage(c.package, layout).file);
        EXPECT_EQ(out.error, k.expected) << k.name;
        // A used signature makes the uninstaller 64 bytes longer. The record for length + 8 gives
        // no error, so the unchanged length is what shows that its tail was not added.
        if (out.error == 0)
            EXPECT_EQ(out.uninstaller.length, int64_t(length + (k.signedUninstaller ? 64 : 0)))
                << k.name;
    }
}

} // namespace
