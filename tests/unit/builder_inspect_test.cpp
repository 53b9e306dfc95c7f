// `veldrane inspect`: the report of a sound installer, the error of a damaged
// one, and the JSON it prints.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "builder_writer_fixture.h"
#include "builder_writer_package.h"
#include "package_fixture.h"
#include "core/build_info.h"
#include "inspect.h"
#include "json.h"
#include "package_writer.h"

namespace vd::builder {
namespace {

// Every test gets its own freshly built installer and a decoded view of it. The decoded layout and
// header supply the offsets at which the tests do their damage.
class BuilderWriterInspect : public testing::Test {
  protected:
    void SetUp() override {
        // The process number in the name keeps test processes running side by side out of each
        // other's folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("vd_bwriter_inspect_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        BuildInput in;
        in.settings = test::FullSettings();
        in.settings.Set(pf::kCheckStubChecksum, true);
        in.files = test::FilesOfEveryKind();
        in.options.blockSize = 4096;
        exe_ = BuildInstaller(in, test::MakeTestEngine());
        decoded_ = test::Decode(exe_);
        // The offsets taken from decoded_ mean nothing if decoding failed, so SetUp stops here.
        ASSERT_EQ(decoded_.error, 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Inspects `bytes`; returns the exit code, stdout in out_, stderr in err_.
    int Inspect(const std::vector<std::uint8_t>& bytes, bool json) {
        auto path = dir_ / "setup.exe";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before InspectInstaller opens the file. Truncating matters because one test writes many
        // images of different lengths to the same path.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::ostringstream out, err;
        int rc = InspectInstaller(path, json, out, err);
        out_ = out.str();
        err_ = err.str();
        return rc;
    }

    std::filesystem::path dir_;
    std::vector<std::uint8_t> exe_;
    test::Decoded decoded_;
    std::string out_, err_;
};

TEST_F(BuilderWriterInspect, ReportsHeaderSettingsLanguagesAndFiles) {
    // JSON has to come last: the checks after the loop read the out_ that the final round left
    // behind.
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        ASSERT_EQ(Inspect(exe_, json), 0) << err_;
        EXPECT_EQ(err_, "");
        // Some literals are split because a hex escape takes in every hex digit that follows it:
        // "\xA7" directly before "ais" would swallow the "a". The destination is looked for with
        // two backslashes, since text and JSON both escape it.
        const char* expected[] = {
            VD_VERSION,          // header version
            "uninstall_support", // a ProductFlags bit by name
            "check_stub_checksum",
            "uninstaller_without_package", // a ProductFlags2 bit by name
            "Product \xE4\xB8\xAD",        // UTF-16 text as UTF-8
            "Taskbar \xC3\xA9",            // code page 1252 text as UTF-8
            "Fran\xC3\xA7"
            "ais", // a language name
            "\xC3\xBC"
            "ber.txt",            // a file name in the narrow form's UTF-8 escape
            "ControlPanelApplet", // a kind by name
            "never_overwrite",    // an overwrite mode by name
            "Docs\\\\",           // a destination (escaped backslash)
        };
        for (const char* e : expected)
            EXPECT_NE(out_.find(e), std::string::npos) << e;
    }
    // Only JSON carries every message text; both carry the counts.
    EXPECT_NE(out_.find("message 7 in 2"), std::string::npos);
    EXPECT_NE(out_.find("\"messageCount\": 120"), std::string::npos);
    EXPECT_NE(out_.find("\"stubChecksumMatches\": true"), std::string::npos);
    EXPECT_NE(out_.find("\"peChecksumMatches\": true"), std::string::npos);
    EXPECT_NE(out_.find("\"ProductName\": {\n      \"key\": [\n        \"product.name\""),
              std::string::npos);
    // This run replaces the JSON in out_ with the text form for the remaining checks.
    ASSERT_EQ(Inspect(exe_, false), 0);
    EXPECT_EQ(out_.find("message 7 in 2"), std::string::npos);
    // The text puts the keys between a setting's name and its value, and a set
    // bit's boolean under its flag word.
    for (const char* line : {"  ProductName  [product] name  \"Product \xE4\xB8\xAD\"\n",
                             "    no_greeting  [wizard] greeting = false\n",
                             "    detailed_exit_codes  [install] exit_codes = \"detailed\"\n",
                             "    - target  [shortcuts] target  \"", "crashReport:\n  status: "})
        EXPECT_NE(out_.find(line), std::string::npos) << line;
}

TEST_F(BuilderWriterInspect, DamagedInstallersGiveTheirErrorNumber) {
    // The decoded offsets count from the start of the package section, so its position in the file
    // is added to each.
    const std::size_t section = decoded_.layout.fileOffset;
    const std::size_t settings = section + decoded_.header.settingsOffset;
    const std::size_t data = section + decoded_.header.dataStart;
    // Byte 60 of a Windows executable holds the file offset of its PE header.
    const std::size_t h = test::Le32(exe_, 60);
    auto flip = [](std::size_t at) {
        // XOR with a value other than zero changes the byte whatever it held, so the damage can't
        // turn out to be no damage.
        return [at](std::vector<std::uint8_t>& b) { b[at] ^= 0x5A; };
    };
    // Each case spoils one place in its own copy of the installer. The closing bracket in the
    // expected text pins the whole number, while a bare "(error " accepts any number. The section
    // count lies at h + 6, after the four-byte signature and the two-byte machine field.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        const char* error;
    } cases[] = {
        {"magic", flip(section), "error 20)"},
        {"settings block", flip(settings + 10), "(error "},
        {"data area", flip(data + 20), "error 55)"},
        {"stub", flip(h + 100), "error 40)"},
        {"section count", [&](auto& b) { b[h + 6] = 2; }, "error 44)"},
        {"PE header offset", [](auto& b) { b[60] = 8; }, "error 43)"},
        {"truncated section", [&](auto& b) { b.resize(section + 100); }, "error 54)"},
        {"data area cut", [&](auto& b) { b.resize(b.size() - 1); }, "(error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = exe_;
        c.spoil(bad);
        EXPECT_EQ(Inspect(bad, true), 1);
        EXPECT_NE(err_.find("error: corrupt package"), std::string::npos) << err_;
        EXPECT_NE(err_.find(c.error), std::string::npos) << err_;
        // These errors are found before anything is printed, so standard output holds no
        // half-finished JSON.
        EXPECT_EQ(out_, "");
    }
}

TEST_F(BuilderWriterInspect, HeaderCheckIsSoundDamagedOrAbsent) {
    ASSERT_EQ(Inspect(exe_, true), 0) << err_;
    EXPECT_NE(out_.find("\"headerCheck\": \"sound\""), std::string::npos);

    // A ProductFlags2 bit: shown as read, then refused as the engine refuses it.
    auto flipped = exe_;
    // ProductFlags2 follows four bytes of magic and the version text. The sizeof of a string
    // literal counts its closing zero, so the sum lands on the low byte of the flag word.
    flipped[decoded_.layout.fileOffset + 4 + sizeof VD_VERSION] ^= 0x04;
    EXPECT_EQ(Inspect(flipped, true), 1);
    // Unlike the damage in the table above, this still prints the report, and the error and exit
    // code 1 come on top of it.
    EXPECT_NE(out_.find("\"headerCheck\": \"damaged\""), std::string::npos);
    EXPECT_EQ(err_, "error: corrupt package (error 66)\n");

    // Written without one: zeros, read as before.
    ASSERT_EQ(Inspect(pkgtest::BuildImage(pkgtest::FixturePackage{}).file, false), 0) << err_;
    EXPECT_NE(out_.find("headerCheck: \"absent\""), std::string::npos);
}

TEST_F(BuilderWriterInspect, FilesWithoutAPackageAreErrors) {
    // The bare engine must be told apart by its message; for the other two any error will do.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"the bare engine", test::MakeTestEngine({.sections = 4}), "no package"},
        {"empty file", {}, "error"},
        {"text file", std::vector<std::uint8_t>(100, 'x'), "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Inspect(c.bytes, false), 1);
        EXPECT_NE(err_.find(c.error), std::string::npos) << err_;
    }
    std::ostringstream out, err;
    // Inspect writes its file before reading it, so a missing file can be tried only by calling
    // InspectInstaller directly.
    EXPECT_EQ(InspectInstaller(dir_ / "missing.exe", false, out, err), 1);
    EXPECT_NE(err.str().find("cannot read"), std::string::npos);
}

// Damage anywhere is an error or (where nothing checks the byte) a report,
// never a crash: the sanitizers watch every run.
TEST_F(BuilderWriterInspect, RandomDamageNeverCrashes) {
    // The fixed seed gives the same 150 images on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    // The front part runs from the start of the file to 64 bytes into the data area and so covers
    // the headers and the settings.
    const std::size_t front = decoded_.layout.fileOffset + decoded_.header.dataStart + 64;
    for (int i = 0; i < 150; ++i) {
        auto bad = exe_;
        // Two rounds of three hit the front part, where most of the parsing happens, and the third
        // may hit any byte. Rounds 1 and 2 stay in front, round 3 does not.
        std::size_t at = i % 3 ? rng() % front : rng() % bad.size();
        // The random byte may equal the old one, which is one reason why exit code 0 is accepted.
        bad[at] = static_cast<std::uint8_t>(rng());
        // Every tenth image is also cut to a random length, which may be zero.
        if (i % 10 == 0) bad.resize(rng() % bad.size());
        int rc = Inspect(bad, i % 2 == 0);
        EXPECT_TRUE(rc == 0 || rc == 1) << at;
        // Exit code and error output must agree: 1 comes with a message and 0 with none.
        EXPECT_EQ(rc == 1, !err_.empty()) << at;
    }
}

TEST(BuilderWriterJson, StringsAreEscapedAndAlwaysValid) {
    // Each byte that can't belong to valid UTF-8 becomes one replacement character, so the
    // two-byte overlong form gives two and the three-byte surrogate gives three. The case with
    // control characters states its length, because a plain literal would end at the zero byte.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\r\n\t\b\f", "\"\\r\\n\\t\\b\\f\""},
        {std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"\xFF", "\"\xEF\xBF\xBD\""},                                 // not UTF-8
        {"\xC3", "\"\xEF\xBF\xBD\""},                                 // cut sequence
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // overlong form
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonQuote(c.in), c.out);
}

TEST(BuilderWriterJson, NestedContainersAndNumbers) {
    std::ostringstream s;
    JsonWriter w(s);
    w.BeginObject();
    w.Key("a");
    w.BeginArray();
    w.Int(-1);
    // The largest 64-bit value would come out as -1 if it passed through a signed type.
    w.UInt(18446744073709551615ull);
    w.Double(0.1);
    // The division gives infinity, which JSON can't express, so null is written.
    w.Double(1.0 / 0.0);
    w.Bool(true);
    w.Null();
    w.EndArray();
    w.Key("empty");
    w.BeginObject();
    // An empty container is closed on the same line, without a line break inside it.
    w.EndObject();
    // Closing the outermost object also ends the output with a line break.
    w.EndObject();
    EXPECT_EQ(s.str(), "{\n  \"a\": [\n    -1,\n    18446744073709551615,\n    0.1,\n    null,\n"
                       "    true,\n    null\n  ],\n  \"empty\": {}\n}\n");
}

} // namespace
} // namespace vd::builder
