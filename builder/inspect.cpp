// `veldrane inspect`: every step of the engine's own reading, then the report.
#include "inspect.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "file_image.h"
#include "inspect_crash_report.h"
#include "inspect_report.h"
#include "inspect_resources.h"
#include "inspect_settings.h"
#include "package/checksum.h"
#include "package/file_record.h"
#include "package/package_reader.h"
#include "package/settings_decoder.h"
#include "pe_image.h"
#include "signing.h"

namespace vd::builder {
namespace {

// The checks fill the contents inspect reports.
using Verified = InstallerContents;
using Failure = ReadFailure;

// Sums the program part, the bytes before the package section. If that part is too short or cannot
// be read, the result is ~0u, which ReadPackage compares with the stored checksum like any other
// value.
std::uint32_t StubChecksumOf(ExecutableImage& image, const PeLayout& layout) {
    std::uint32_t from = layout.peOffset + kStubChecksumFrom;
    if (layout.fileOffset < from) return ~0u;
    std::vector<std::uint8_t> stub(layout.fileOffset);
    if (!image.ReadAt(0, stub.data(), stub.size())) return ~0u;
    return StubChecksum(stub.data(), stub.size(), from, layout.certificateEntryOffset);
}

// The PE header checksum over the whole file, read in pieces.
void CheckPeChecksum(ExecutableImage& image, const PeLayout& layout, Verified& v) {
    const std::int64_t field = layout.peOffset + kPeChecksumOffset;
    std::uint8_t stored[4] = {};
    image.ReadAt(field, stored, 4);
    // Low byte first: 78 56 34 12 gives 0x12345678. The top byte is made unsigned before its
    // shift, as 0x80 and up would otherwise reach the sign bit of an int.
    v.peChecksumStored =
        stored[0] | stored[1] << 8 | stored[2] << 16 | std::uint32_t(stored[3]) << 24;
    PeChecksum sum;
    // An even size, so every piece but the last ends on a whole 16-bit word, the unit this
    // checksum adds up.
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::int64_t at = 0; at < layout.fileSize;) {
        std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), layout.fileSize - at));
        if (!image.ReadAt(at, chunk.data(), n)) return;
        // The stored checksum counts as zero in its own sum. The bounds are clipped to the piece,
        // so a field split between two pieces is cleared in both. With the field at 344, the first
        // piece clears 344 to 347; in the piece at 1048576 the start is already past 348 and
        // nothing is cleared.
        for (std::int64_t k = std::max(at, field); k < std::min(at + std::int64_t(n), field + 4);
             ++k)
            chunk[static_cast<std::size_t>(k - at)] = 0;
        sum.Add(chunk.data(), n);
        at += static_cast<std::int64_t>(n);
    }
    v.peChecksum = sum.Finish(static_cast<std::uint64_t>(layout.fileSize));
}

// Records can only be read in sequence, and FinishDataArea comes after the last one; its code
// becomes the result, 0 meaning success.
Failure ReadRecords(PackageReader& reader, Verified& v) {
    for (std::int32_t i = 0; i < reader.Header().recordCount; ++i) {
        FileRecord r;
        if (int e = reader.ReadFileRecord(&r)) return {e, {}};
        if (!IsValidFileKind(r.kind)) return {kErrorFileKind, {}};
        v.records.push_back(Summarize(r));
    }
    return {reader.FinishDataArea(), {}};
}

// Each step needs the one before: the header gives the key and flags for decoding the settings,
// and the settings say how the data area is opened. A failure is either an error number or, with
// number 0, a text of its own; an empty Failure means success.
Failure ReadPackage(ExecutableImage& image, PackageReader& reader, InstallSettings& s,
                    Verified& v) {
    int e = reader.Locate();
    if (e == kPackageMissing) return {0, "it holds no package (no .setup section)"};
    if (e) return {e, {}};
    e = reader.ReadHeader();
    if (e == kPackageVersionMismatch)
        return {0, "package version " + std::string(reader.Header().version.CStr()) +
                       " does not match this builder's " + kPackageVersion};
    if (e) return {e, {}};
    PackageStream stream;
    if ((e = reader.DecodeSettingsBlock(stream))) return {e, {}};
    const PackageHeader& h = reader.Header();
    if ((e = DecodeSettings(stream, h.ProductFlags2, h.settingsKey, &s, nullptr))) return {e, {}};
    // Reported, and refused at the end as the engine refuses it, after the rest is shown.
    v.headerCheck = reader.CheckHeaderFields(s.HeaderCheck);
    UninstallerImage uninstaller;
    // Only the error code matters here; the image built is dropped when the function returns.
    e = reader.BuildUninstallerImage(s.Has(pf::kCheckStubChecksum), s.DataBeyondImage != 0,
                                     &uninstaller);
    if (e) return {e, {}};
    // A mismatch is no failure: it is kept for the report, and reading goes on.
    v.stubMatches = StubChecksumOf(image, reader.Layout()) == h.stubChecksum;
    e = reader.OpenDataArea(s.DataBeyondImage != 0, s.Has(pf::kCompressedBlocks));
    if (e == kPackageDataReadFailed) return {0, "reading the data area failed"};
    if (e) return {e, {}};
    Failure f = ReadRecords(reader, v);
    // The same code can also come up while records are read, so it is turned into text here as
    // well as after OpenDataArea.
    if (f.error == kPackageDataReadFailed) return {0, "reading the data area failed"};
    if (f.error) return f;
    CheckPeChecksum(image, reader.Layout(), v);
    return {};
}

// The group and value names are more than labels: diff joins them into paths such as
// "section.fileSize" and picks out the groups "section" and "header" by name. Renaming one changes
// the output of both commands.
void ReportHeader(Report& r, const InstallerContents& v) {
    const PeLayout& l = v.layout;
    const PackageHeader& h = v.header;
    r.BeginGroup("section");
    r.Int("fileOffset", l.fileOffset);
    r.Hex("virtualAddress", l.virtualAddress, 8);
    r.Int("rawSize", l.rawSize);
    r.Int("virtualSize", l.virtualSize);
    r.Int64("fileSize", l.fileSize);
    r.Hex("peChecksum", v.peChecksumStored, 8);
    r.Bool("peChecksumMatches", v.peChecksum == v.peChecksumStored);
    r.EndGroup();
    r.BeginGroup("header");
    r.Hex("magic", h.magic, 8);
    r.Text("version", h.version.CStr());
    r.KeyedFlags("ProductFlags2", h.ProductFlags2, 8, FlagNames2(h.ProductFlags2),
                 FlagBits2(h.ProductFlags2));
    r.Int("settingsSize", h.settingsSize);
    r.Hex("settingsKey", h.settingsKey, 8);
    r.Hex("stubChecksum", h.stubChecksum, 8);
    r.Bool("stubChecksumMatches", v.stubMatches);
    r.Int("packageLength", h.packageLength);
    r.Int("recordCount", h.recordCount);
    r.Int("dataLength", h.dataLength);
    r.Hex("dataChecksum", h.dataChecksum, 8);
    // Left out when there is no key, so a diff against an installer that has one shows "(none)" on
    // this side.
    if (h.hasCipherKey) r.Text("cipherKey", HexBytes(h.cipherKey, sizeof h.cipherKey));
    r.Text("headerCheck", v.headerCheck == HeaderCheckState::Sound     ? "sound"
                          : v.headerCheck == HeaderCheckState::Damaged ? "damaged"
                                                                       : "absent");
    r.EndGroup();
}

// uninstallerSigned: the installer carries the signature of the uninstaller it writes.
void ReportSignature(Report& r, const SignatureFacts& f, bool uninstallerSigned) {
    r.BeginGroup("signature");
    r.Bool("signed", f.present);
    // An unsigned installer reports just "signed". For a signed one, facts that could not be
    // filled in are left out, while verification is reported in every case.
    if (f.present) {
        r.Int("size", f.size);
        if (!f.subject.empty()) r.Text("subject", f.subject);
        if (!f.digest.empty()) r.Text("digest", f.digest);
        if (!f.timestamp.empty()) r.Text("timestamp", f.timestamp);
        r.Text("verification", f.verification);
        r.Bool("uninstallerSigned", uninstallerSigned);
    }
    r.EndGroup();
}

} // namespace

// On failure out may be partly filled, for instance with settings and some records, while layout
// and header are set only on success. Callers must not use it after a failure.
ReadFailure ReadInstaller(ExecutableImage& image, InstallerContents& out) {
    PackageReader reader(image);
    ReadFailure f = ReadPackage(image, reader, out.settings, out);
    if (f.Failed()) return f;
    out.layout = reader.Layout();
    out.header = reader.Header();
    // Needs the layout, so it comes after the package has been read.
    out.crashRecord = ReadCrashRecord(image, out.layout.fileOffset);
    return {};
}

// Returns an empty string on success. The numbered failure is the one that does not name the path,
// and DiffInstallerFiles relies on these forms when it adds it.
std::string ReadInstallerFile(const std::filesystem::path& path, InstallerContents& out) {
    FileImage image(path);
    if (!image.IsOpen()) return "cannot read " + path.string() + ": " + image.OpenError();
    ReadFailure f = ReadInstaller(image, out);
    if (f.error) return "corrupt package (error " + std::to_string(f.error) + ")";
    if (!f.text.empty()) return path.string() + ": " + f.text;
    return {};
}

// Reports what the contents alone can tell. Diff uses this, so the file path, resources and
// signature that InspectInstaller adds are not compared.
void ReportInstaller(Report& r, const InstallerContents& c) {
    ReportHeader(r, c);
    ReportSettings(r, c.settings);
    ReportRecords(r, c.records);
    ReportCrashRecord(r, c.crashRecord);
}

int InspectInstaller(const std::filesystem::path& path, bool json, std::ostream& out,
                     std::ostream& err, std::span<const std::uint8_t> engine) {
    InstallerContents contents;
    std::string failure = ReadInstallerFile(path, contents);
    if (!failure.empty()) {
        err << "error: " << failure << "\n";
        return 1;
    }
    std::unique_ptr<Report> report = json ? MakeJsonReport(out) : MakeTextReport(out);
    report->Text("file", path.string());
    ReportHeader(*report, contents);
    // The program's resources and the signature come from the file itself.
    FileImage image(path);
    std::vector<std::uint8_t> program(contents.layout.fileOffset);
    if (image.IsOpen() && image.ReadAt(0, program.data(), program.size()))
        ReportResources(*report, program, engine);
    const PeLayout& layout = contents.layout;
    ReportSignature(*report,
                    ReadSignature(path, layout.CertificateEndsFile() ? layout.certificateSize : 0),
                    layout.signatureRecordOffset != 0);
    ReportSettings(*report, contents.settings);
    ReportRecords(*report, contents.records);
    ReportCrashRecord(*report, contents.crashRecord);
    report.reset();
    if (contents.headerCheck == HeaderCheckState::Damaged) {
        err << "error: corrupt package (error " << kErrorHeaderCheck << ")\n";
        return 1;
    }
    return 0;
}

} // namespace vd::builder
