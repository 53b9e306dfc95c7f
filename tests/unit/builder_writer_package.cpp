/*
 * Makes the settings and file lists for round-trip tests and decodes an installer back into its
 * parts. FullSettings overrides a generic fill with values at the edges of the encodings, while
 * FilesOfEveryKind derives its fields from the file's index, so the same list comes out on each
 * run. Decode takes the reader through its steps in order, from header to settings to records, and
 * stops at the first failure with the results gathered so far.
 */
#include "builder_writer_package.h"

#include <cstring>

#include "builder_writer_fixture.h"
#include "package/settings_decoder.h"

namespace vd::builder::test {
namespace {

String N(const char* s) {
    return String(s);
}
String W(const char16_t* s) {
    return String(s);
}
String B(std::size_t n, std::uint32_t seed) {
    auto bytes = RandomBytes(n, seed);
    return String::FromBytes(bytes.data(), static_cast<std::int32_t>(n));
}

void FillMessages(InstallSettings& s) {
    MessageTable& m = s.Messages;
    m.languages.Append(W(u"Deutsch"));
    m.languages.Append(W(u"English"));
    m.languages.Append(W(u"Fran\u00E7ais"));
    m.messageCount = 120;
    // Texts lie message by message, three languages each: from an empty list, message n in
    // language l is at n * 3 + l, so index 5 below is message 1 in the third language.
    for (int n = 0; n < m.messageCount; ++n)
        for (int l = 0; l < 3; ++l)
            m.texts.Append(String::FormattedW(u"message %d in %d\r\nline two \u20AC", n, l));
    m.texts[5] = String(); // an empty text
}

} // namespace

InstallSettings FullSettings() {
    InstallSettings s;
    settingstest::FillEveryField(s);
    s.ProductFlags2 = 0x001FFFFF & ~pf2::kCipher.mask; // every bit the header may carry
    s.ProductFlags = 0x7FFFFFFFFFFFBFFFull;            // all but the run-time kRestartNeeded
    s.TaskbarText = N("Taskbar \xE9");
    s.ProductName = W(u"Product \u4E2D");
    s.DisplayTitle = N(std::string(300, 'T').c_str()); // a VarString beyond one byte
    s.SharedPath = N(std::string(511, 'S').c_str());   // low byte 255: the 4-byte form
    s.LicenseTexts.Clear();
    for (int i = 0; i < kMaxLicenses; ++i)
        s.LicenseTexts.Append(String::Formatted("licence %d", i));
    // The literal is split after \xFE because an 'a' next to it would be read as one more hex
    // digit; the count of 6 keeps the embedded zeros.
    s.ReadmeTexts.Append(String::FromBytes("\xFF\xFE"
                                           "a\0b\0",
                                           6)); // UTF-16 with its byte-order mark
    s.BackgroundBitmap = B(3000, 11);
    s.InstallPassword = N(("pbkdf2-sha256$100000$00ff$" + std::string(64, 'a')).c_str());
    FillMessages(s);
    return s;
}

std::vector<PackageFile> FilesOfEveryKind() {
    const std::uint32_t kinds[] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<PackageFile> files;
    for (std::uint32_t i = 0; i < std::size(kinds); ++i) {
        PackageFile f;
        f.name = "dir" + std::to_string(i) + "\\file" + std::to_string(i) + ".bin";
        f.kind = kinds[i];
        // Cycles of 4 and 6 vary the low two bits and the three above them: i = 5 gives 1 | 5 << 2
        // = 0x15 before the named flags are added.
        f.flags = (i % 4) | (i % 6) << 2 | (i % 2 ? kRecordNeverRemove : 0) |
                  (i == 3 ? kRecordInUninstallDir : 0) |
                  (kinds[i] == 11 ? kRecordRemoveMsiPackage : 0);
        f.attributes = i % 3 ? 0x21u : kKeepAttributes;
        f.stamp = {
            2020 + static_cast<std::int32_t>(i), 1 + static_cast<std::int32_t>(i), 2, 3, 4, 5};
        if (i == 2) f.stamp.month = 0; // no date
        if (i == 4) f.stamp.hour = -1; // no time
        f.info = "1." + std::to_string(i) + " \xE2\x82\xAC";
        f.iconPath = "icon" + std::to_string(i) + ".ico"; // stored only with a shortcut bit
        f.arguments = i % 2 ? "--arg " + std::to_string(i) : "";
        f.destination = i == 5 ? "Docs\\" : i == 6 ? "renamed.dll" : "";
        f.workingFolder = "%InstallDir%";
        f.msiLevel = kinds[i] == 11 ? 5 : 0;
        // After the empty and the one-byte file the product wraps at 200000: i = 5 gives 188555
        // and i = 6 gives 26266.
        std::size_t size = i == 0 ? 0 : i == 1 ? 1 : (i * 37711) % 200000;
        f.contents = i % 2 ? RandomBytes(size, i) : TextBytes(size, i);
        files.push_back(std::move(f));
    }
    files[3].name = "|\xC3\xBC"
                    "ber.txt"; // the narrow form's UTF-8 escape
    return files;
}

Decoded Decode(const std::vector<std::uint8_t>& installer) {
    Decoded d;
    MemoryImage image(installer.data(), installer.size());
    PackageReader reader(image);
    // Records each step, passed or not, so a full run ends with step 8 and error 0. The || chains
    // stop at the first nonzero error and so leave its step in place.
    auto fail = [&](int step, int error) {
        d.step = step;
        d.error = error;
        return error != 0;
    };
    if (fail(1, reader.Locate()) || fail(2, reader.ReadHeader())) return d;
    d.header = reader.Header();
    d.layout = reader.Layout();
    PackageStream stream;
    if (fail(3, reader.DecodeSettingsBlock(stream))) return d;
    if (fail(4, DecodeSettings(stream, d.header.ProductFlags2, d.header.settingsKey, &d.settings,
                               nullptr)))
        return d;
    // The writer seals every header it writes.
    if (fail(4, reader.CheckHeaderFields(d.settings.HeaderCheck) == HeaderCheckState::Sound
                    ? 0
                    : kErrorHeaderCheck))
        return d;
    const InstallSettings& s = d.settings;
    // Where the data lies and whether its blocks are compressed is read from the decoded settings,
    // so neither call can come before step 4.
    if (fail(5, reader.BuildUninstallerImage(true, s.DataBeyondImage != 0, &d.uninstaller)) ||
        fail(6, reader.OpenDataArea(s.DataBeyondImage != 0, s.Has(pf::kCompressedBlocks))))
        return d;
    for (std::int32_t i = 0; i < d.header.recordCount; ++i) {
        FileRecord r;
        if (fail(7, reader.ReadFileRecord(&r))) return d;
        d.records.push_back(std::move(r));
    }
    fail(8, reader.FinishDataArea());
    return d;
}

} // namespace vd::builder::test
