// The package section appended to the engine image: headers, alignment,
// checksums, and images that binutils and the engine's uninstaller accept.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "builder_writer_fixture.h"
#include "package/checksum.h"
#include "package_writer.h"
#include "pe_image.h"

namespace vd::builder {
namespace {

using test::Le16;
using test::Le32;

// The installer's bytes for a section that maps `body` bytes.
std::vector<std::uint8_t> Append(const std::vector<std::uint8_t>& engine, std::size_t body) {
    // The order matters: AddSection settles the headers, Stub gives everything before the
    // section's data, and the filler then makes up the full raw size. The filler is not zero, so
    // the section's bytes count in the checksum.
    PeImage pe(engine);
    pe.AddSection(".setup", body);
    std::vector<std::uint8_t> out = pe.Stub();
    out.resize(out.size() + pe.RawSizeFor(body), 0x5A);
    std::uint32_t field = pe.HeaderOffset() + kPeChecksumOffset;
    // The sum covers the whole file and its length, so it is taken only after the filler is in
    // place.
    std::uint32_t sum = ComputePeChecksum(out, field);
    std::memcpy(&out[field], &sum, 4);
    return out;
}

TEST(BuilderWriterPe, SectionIsAppendedWithAlignedSizes) {
    struct Case {
        std::size_t body;
        // Raw sizes round up to 0x1000: 1 and 0x1000 both take one page, 0x1001 takes two, and
        // 100000 (0x186A0) takes 0x19000.
        std::uint32_t raw;
    } cases[] = {{1, 0x1000}, {0x1000, 0x1000}, {0x1001, 0x2000}, {100000, 0x19000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto engine = test::MakeTestEngine();
        auto out = Append(engine, c.body);
        auto sections = test::Sections(out);
        ASSERT_EQ(sections.size(), 4u);
        const auto& s = sections.back();
        EXPECT_EQ(s.name, ".setup");
        EXPECT_EQ(s.rva, 0x4000u); // right after the last section
        // The first page boundary after the engine's bytes.
        EXPECT_EQ(s.rawPointer, (engine.size() + 0xFFF) / 0x1000 * 0x1000);
        EXPECT_EQ(s.rawSize, c.raw);
        EXPECT_EQ(s.virtualSize, c.raw);
        EXPECT_EQ(s.characteristics, 0x40000040u);
        EXPECT_EQ(out.size(), s.rawPointer + s.rawSize);
        // The test engine's PE signature is at 0x80, so its optional header starts 24 bytes on, at
        // 0x98, and its section table at 0x178. Later tests use these offsets as plain numbers.
        const std::uint32_t h = 0x80;
        EXPECT_EQ(Le32(out, h + 80), 0x4000u + c.raw);    // SizeOfImage
        EXPECT_EQ(Le32(out, h + 32), 3 * 0x200u + c.raw); // SizeOfInitializedData
        EXPECT_EQ(Le32(out, h + 88), ComputePeChecksum(out, h + 88));
        // The engine's uninstaller lowers both sizes by the raw size: that must
        // give back the engine's own values.
        EXPECT_EQ(Le32(out, h + 80) - s.rawSize, Le32(engine, h + 80));
        EXPECT_EQ(Le32(out, h + 32) - s.rawSize, Le32(engine, h + 32));
    }
}

TEST(BuilderWriterPe, StubChecksumCoversSubsystemToSection) {
    auto engine = test::MakeTestEngine();
    PeImage pe(engine);
    pe.AddSection(".setup", 10);
    const auto& stub = pe.Stub();
    std::uint32_t h = pe.HeaderOffset();
    // The range begins at the subsystem field, h + 92, directly behind the four-byte PE checksum
    // at h + 88, and runs to the end of the stub; the section's data is not part of it.
    EXPECT_EQ(pe.StubChecksum(), PackageChecksum(stub.data() + h + 92, stub.size() - h - 92));
    // The PE checksum field lies before the range: setting it changes nothing.
    std::uint32_t before = pe.StubChecksum();
    pe.SetPeChecksum(0x12345678);
    EXPECT_EQ(pe.StubChecksum(), before);
}

// PeImage checks the engine in its constructor, so an unsuitable one is refused before AddSection
// is called.
TEST(BuilderWriterPe, EnginesThatCannotTakeASectionAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
    };
    // 14 headers from 0x178 plus a new one end at 0x3D0, and 80 more bytes reach 0x420. With 13
    // the same sum is 0x3F8, which still fits.
    auto tooManyHeaders = test::MakeTestEngine({.sections = 14});
    auto noMz = test::MakeTestEngine();
    noMz[0] = 'X';
    auto hasSetup = test::MakeTestEngine();
    std::memcpy(&hasSetup[0x178 + 40 * 2], ".setup\0\0", 8);
    auto slotInUse = test::MakeTestEngine();
    // The table has three headers, so this is the first byte of the slot the new one would take.
    slotInUse[0x178 + 40 * 3] = 'x';
    auto farHeader = test::MakeTestEngine();
    farHeader[60] = 0x01;
    farHeader[61] = 0x10; // 0x1001: beyond what the engine accepts
    auto pe32plus = test::MakeTestEngine();
    // The optional header's magic becomes 0x020B, which marks PE32+, in place of PE32's 0x010B.
    pe32plus[0x98] = 0x0B;
    pe32plus[0x99] = 0x02;
    Case cases[] = {
        {"no room for one more header", tooManyHeaders},
        {"too few sections for the engine", test::MakeTestEngine({.sections = 2})},
        {"not an executable", noMz},
        {"already packaged", hasSetup},
        {"slot in use", slotInUse},
        {"header offset out of range", farHeader},
        {"64-bit image", pe32plus},
        {"truncated", std::vector<std::uint8_t>(noMz.begin(), noMz.begin() + 0x90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(PeImage{c.image}, WriteError);
    }
    // 13 sections still leave room for one more and the 80 bytes after it.
    EXPECT_NO_THROW(PeImage{test::MakeTestEngine({.sections = 13})});
}

TEST(BuilderWriterPe, SymbolTableStaysWhereItsPointerSays) {
    auto engine = test::MakeTestEngine({.symbolTable = true});
    // Offset 12 from the signature holds the file offset of the symbol table, so the table must
    // not move: its bytes are compared in place, and the new section has to start behind them.
    std::uint32_t symbols = Le32(engine, 0x80 + 12);
    auto out = Append(engine, 300);
    EXPECT_EQ(Le32(out, 0x80 + 12), symbols);
    EXPECT_TRUE(std::equal(engine.begin() + symbols, engine.end(), out.begin() + symbols));
    EXPECT_GE(test::Sections(out).back().rawPointer, engine.size());
}

TEST(BuilderWriterPe, TrailingCertificateIsDropped) {
    auto engine = test::MakeTestEngine({.certificate = true});
    auto plain = test::MakeTestEngine();
    auto out = Append(engine, 10);
    // The certificate table is entry 4 of the data directories, which take eight bytes each from
    // offset 96 of the optional header. Its offset and its size must both be cleared.
    EXPECT_EQ(Le32(out, 0x98 + 96 + 32), 0u);
    EXPECT_EQ(Le32(out, 0x98 + 96 + 36), 0u);
    EXPECT_EQ(test::Sections(out).back().rawPointer, (plain.size() + 0xFFF) / 0x1000 * 0x1000);
}

TEST(BuilderWriterPe, ChecksumInPiecesEqualsWhole) {
    auto data = test::RandomBytes(600001, 7); // past the word loop's fold interval
    PeChecksum whole;
    whole.Add(data.data(), data.size());
    // 64 bits are needed: 300001 words of up to 0xFFFF can sum to about 1.97e10, more than 32 bits
    // hold.
    std::uint64_t plain = 0; // the definition, word by word
    for (std::size_t i = 0; i < data.size(); i += 2)
        plain += data[i] | (i + 1 < data.size() ? data[i + 1] << 8 : 0);
    while (plain >> 16)
        plain = (plain & 0xFFFF) + (plain >> 16);
    EXPECT_EQ(whole.Finish(data.size()), static_cast<std::uint32_t>(plain + data.size()));
    // Odd cuts split a word between the pieces, 0 leaves the first piece empty, and 600000 leaves
    // the second a single byte.
    for (std::size_t cut : {0, 1, 2, 3, 7, 500, 262147, 600000}) {
        SCOPED_TRACE(cut);
        // The second piece is told its offset so that it knows which half of a word its first byte
        // is: after a cut at 1 it is the high half of the first word.
        PeChecksum first, second(cut);
        first.Add(data.data(), cut);
        second.Add(data.data() + cut, data.size() - cut);
        first.Merge(second);
        EXPECT_EQ(first.Finish(data.size()), whole.Finish(data.size()));
        PeChecksum sequential;
        sequential.Add(data.data(), cut);
        sequential.Add(data.data() + cut, data.size() - cut);
        EXPECT_EQ(sequential.Finish(data.size()), whole.Finish(data.size()));
    }
}

TEST(BuilderWriterPe, ChecksumMatchesKnownValues) {
    // Words 0x0201 + 0xFFFF wrap with end-around carry to 0x0201; plus length 4.
    std::vector<std::uint8_t> b = {0x01, 0x02, 0xFF, 0xFF};
    EXPECT_EQ(ComputePeChecksum(b, 100), 0x0201u + 4);
    // An odd trailing byte counts as a low byte; the field itself counts as zero.
    std::vector<std::uint8_t> c = {0x10, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x05};
    // Bytes 2 to 5 are the field, which leaves 0x0010, the lone 0x05 and the length 7: 28 in all.
    EXPECT_EQ(ComputePeChecksum(c, 2), 0x0010u + 0x0005 + 7);
}

// --- real binutils on a real mingw executable -------------------------------

std::string RunCommand(const std::string& command, int* status) {
    auto out = std::filesystem::temp_directory_path() / "vd_bwriter_cmd.txt";
    *status = std::system((command + " >" + out.string() + " 2>&1").c_str());
    // std::system returns only when the command has ended, so the file is complete here. It holds
    // the error stream too, which puts a tool's complaint into the failure message.
    std::ifstream f(out);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool HaveTool(const char* tool) {
    int status = 0;
    RunCommand(std::string("command -v ") + tool, &status);
    return status == 0;
}

TEST(BuilderWriterPe, BinutilsAcceptUnstrippedMingwImage) {
    if (!HaveTool("i686-w64-mingw32-gcc") || !HaveTool("i686-w64-mingw32-objdump"))
        GTEST_SKIP() << "mingw toolchain not installed";
    auto dir =
        std::filesystem::temp_directory_path() / ("vd_bwriter_pe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "t.c") << "int main(void) { return 0; }\n";
    int status = 0;
    // The -g option adds debug sections such as .debug_info, whose 11 characters do not fit the
    // eight-byte name field and are therefore kept in the string table.
    std::string log = RunCommand("i686-w64-mingw32-gcc -g -o " + (dir / "t.exe").string() + " " +
                                     (dir / "t.c").string(),
                                 &status);
    ASSERT_EQ(status, 0) << log;
    std::ifstream in(dir / "t.exe", std::ios::binary);
    std::vector<std::uint8_t> engine((std::istreambuf_iterator<char>(in)), {});
    // A real image has its header where offset 60 says, not at the test engine's 0x80.
    ASSERT_NE(Le32(engine, Le32(engine, 60) + 12), 0u) << "expected a symbol table";
    std::string before =
        RunCommand("i686-w64-mingw32-objdump -h " + (dir / "t.exe").string(), &status);
    ASSERT_EQ(status, 0);

    auto out = Append(engine, 5000);
    std::ofstream(dir / "s.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    std::string after =
        RunCommand("i686-w64-mingw32-objdump -h " + (dir / "s.exe").string(), &status);
    EXPECT_EQ(status, 0) << after;
    EXPECT_NE(after.find(".setup"), std::string::npos) << after;
    // Long names come from the string table: they must still read.
    EXPECT_NE(after.find(".debug_info"), std::string::npos) << after;
    RunCommand("i686-w64-mingw32-objdump -t " + (dir / "s.exe").string(), &status);
    EXPECT_EQ(status, 0);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vd::builder
