// [crash_report]: the keys, their checks, and the record written into the engine.
#include "builder_project_fixture.h"

#include <cstring>

#include "crash_report.h"
#include "diagnostics/crash_channel.h"
#include "package_writer.h"

namespace vd::builder::testing {
namespace {

// An image holding the engine's record with its defaults, amid other bytes.
std::vector<std::uint8_t> ImageWithRecord() {
    // The two empty texts stand for the sender and the form address, so the record starts in the
    // state where no reports are sent. Aggregate initialisation fills the rest of each character
    // array with zeros.
    CrashChannel c{VD_CRASH_CHANNEL_MARKER, VD_CRASH_DEFAULT_MAKER, "", VD_CRASH_DEFAULT_HEADER,
                   ""};
    // One hundred filler bytes are split by the record, 50 before it and 50 after, so a write that
    // strays past either end shows up in the filler.
    std::vector<std::uint8_t> image(100, 0xCC);
    auto* p = reinterpret_cast<const std::uint8_t*>(&c);
    image.insert(image.begin() + 50, p, p + sizeof c);
    return image;
}

// The offset of 50 must match the place where ImageWithRecord inserts the record; change both
// together.
CrashChannel RecordIn(const std::vector<std::uint8_t>& image) {
    CrashChannel c;
    std::memcpy(&c, image.data() + 50, sizeof c);
    return c;
}

TEST(CrashReportKeys, DefaultsAndValues) {
    ScratchFolder folder;
    EXPECT_EQ(Load(folder, kMinimal).crashReport, CrashReportSettings{});
    auto p = Load(folder, kMinimal + "[crash_report]\nmaker = \"Ågren Soft\"\n"
                                     "sender = \"crash@vendor.example\"\n"
                                     "header = \"X-Vendor: 7\"\n"
                                     "form_address = \"https://vendor.example/formmail.php\"\n");
    // The project file is UTF-8, where the first letter takes two bytes. The engine's record holds
    // it as the single byte C5, so the length limits count converted bytes.
    EXPECT_EQ(p.crashReport.maker, "\xC5gren Soft"); // code page 1252
    EXPECT_EQ(p.crashReport.sender, "crash@vendor.example");
    EXPECT_EQ(p.crashReport.header, "X-Vendor: 7");
    EXPECT_EQ(p.crashReport.formAddress, "https://vendor.example/formmail.php");
}

TEST(CrashReportKeys, Mistakes) {
    ScratchFolder folder;
    const std::string t = kMinimal + "[crash_report]\n";
    const std::string both = "sender = \"a@b.example\"\n";
    struct Case {
        std::string text, error;
    } cases[] = {
        {t + both + "form_address = \"ftp://x/\"\n",
         "5:16: \"form_address\" must start with http:// or https://"},
        {t + both,
         "4:10: \"sender\" and \"form_address\" go together: reports are sent only with both"},
        {t + "form_address = \"http://x/\"\n",
         "4:16: \"sender\" and \"form_address\" go together: reports are sent only with both"},
        {t + "maker = \"" + std::string(64, 'm') + "\"\n", "4:9: \"maker\" holds at most 63 bytes"},
        {t + "colour = 1\n", "4:1: unknown key \"colour\" in [crash_report]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(folder, c.text), c.error) << c.text;
}

TEST(CrashReportKeys, RecordWrittenInPlace) {
    auto image = ImageWithRecord();
    CrashReportSettings s;
    s.maker = "Vendor";
    s.sender = "crash@vendor.example";
    s.formAddress = "http://127.0.0.1:8080/formmail.php";
    WriteCrashChannel(image, s);
    CrashChannel c = RecordIn(image);
    EXPECT_STREQ(c.marker, VD_CRASH_CHANNEL_MARKER);
    EXPECT_STREQ(c.maker, "Vendor");
    EXPECT_STREQ(c.sender, "crash@vendor.example");
    // The settings leave the header alone, so this is the default text.
    EXPECT_STREQ(c.header, "X-Veldrane-Report: 1");
    EXPECT_STREQ(c.formAddress, "http://127.0.0.1:8080/formmail.php");
    // A shorter text leaves nothing of the longer one before it.
    s.maker = "V";
    // The second write has to find the record again, so the first must have left the marker
    // intact.
    WriteCrashChannel(image, s);
    // A string comparison would stop at the first zero and pass even if "endor" were still behind
    // the "V", so the bytes after it are compared too.
    EXPECT_EQ(std::memcmp(RecordIn(image).maker, "V\0\0\0", 4), 0);
    EXPECT_EQ(image.size(), 100 + sizeof(CrashChannel));
    EXPECT_EQ(image.front(), 0xCC);
    EXPECT_EQ(image.back(), 0xCC);
}

// An engine of one's own without the record still builds, unless the project asks for reports.
TEST(CrashReportKeys, EngineWithoutRecord) {
    // Sixty-four zero bytes contain no marker, so there is nowhere to write.
    std::vector<std::uint8_t> image(64, 0);
    EXPECT_NO_THROW(WriteCrashChannel(image, CrashReportSettings{}));
    CrashReportSettings s;
    // One value that differs from the defaults is enough to make the missing record an error.
    s.maker = "Vendor";
    EXPECT_THROW(WriteCrashChannel(image, s), WriteError);
    auto twice = ImageWithRecord();
    auto again = ImageWithRecord();
    // With two records the writer can't tell which one the engine reads, so it refuses even when
    // the settings are all defaults.
    twice.insert(twice.end(), again.begin(), again.end());
    EXPECT_THROW(WriteCrashChannel(twice, CrashReportSettings{}), WriteError);
}

} // namespace
} // namespace vd::builder::testing
