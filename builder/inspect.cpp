// `veldrane inspect`: every step of the engine's own reading, then the report.
#include "inspect.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "inspect_report.h"
#include "inspect_resources.h"
#include "inspect_settings.h"
#include "package/checksum.h"
#include "package/file_record.h"
#include "package/package_reader.h"
#include "package/settings_decoder.h"
#include "pe_image.h"

namespace vd::builder {
namespace {

// An installer read from its file; the section is read into memory once.
class FileImage : public ExecutableImage {
  public:
    explicit FileImage(const std::filesystem::path& path) {
        errno = 0;
        file_.open(path, std::ios::binary);
        openError_ = errno;
        if (file_) {
            file_.seekg(0, std::ios::end);
            size_ = file_.tellg();
        }
    }
    bool IsOpen() const { return static_cast<bool>(file_) && size_ >= 0; }
    // Why it is not open, as the system said.
    std::string OpenError() const {
        return openError_ ? std::strerror(openError_) : "it cannot be read as a file";
    }

    std::int64_t FileSize() override { return size_; }
    bool ReadAt(std::int64_t offset, void* dst, std::size_t length) override {
        if (offset < 0 || offset > size_ || static_cast<std::int64_t>(length) > size_ - offset)
            return false;
        file_.clear();
        file_.seekg(offset);
        file_.read(static_cast<char*>(dst), static_cast<std::streamsize>(length));
        return static_cast<std::size_t>(file_.gcount()) == length;
    }
    const std::uint8_t* MapSection(std::uint32_t, std::int64_t fileOffset,
                                   std::uint32_t size) override {
        section_.resize(size);
        return ReadAt(fileOffset, section_.data(), size) ? section_.data() : nullptr;
    }

  private:
    std::ifstream file_;
    int openError_ = 0;
    std::int64_t size_ = -1;
    std::vector<std::uint8_t> section_;
};

// What the checks found beyond the decoded settings.
struct Verified {
    bool stubMatches = false;
    HeaderCheckState headerCheck = HeaderCheckState::Absent;
    std::uint32_t peChecksum = 0, peChecksumStored = 0;
    std::vector<RecordSummary> records;
};

struct Failure {
    int error = 0;
    std::string text; // for failures that are not corrupt-package numbers
};

std::uint32_t StubChecksumOf(FileImage& image, const PeLayout& layout) {
    std::uint32_t from = layout.peOffset + kStubChecksumFrom;
    if (layout.fileOffset < from) return ~0u;
    std::vector<std::uint8_t> stub(layout.fileOffset - from);
    if (!image.ReadAt(from, stub.data(), stub.size())) return ~0u;
    return PackageChecksum(stub.data(), stub.size());
}

// The PE header checksum over the whole file, read in pieces.
void CheckPeChecksum(FileImage& image, const PeLayout& layout, Verified& v) {
    const std::int64_t field = layout.peOffset + kPeChecksumOffset;
    std::uint8_t stored[4] = {};
    image.ReadAt(field, stored, 4);
    v.peChecksumStored =
        stored[0] | stored[1] << 8 | stored[2] << 16 | std::uint32_t(stored[3]) << 24;
    PeChecksum sum;
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::int64_t at = 0; at < layout.fileSize;) {
        std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), layout.fileSize - at));
        if (!image.ReadAt(at, chunk.data(), n)) return;
        for (std::int64_t k = std::max(at, field); k < std::min(at + std::int64_t(n), field + 4);
             ++k)
            chunk[static_cast<std::size_t>(k - at)] = 0;
        sum.Add(chunk.data(), n);
        at += static_cast<std::int64_t>(n);
    }
    v.peChecksum = sum.Finish(static_cast<std::uint64_t>(layout.fileSize));
}

Failure ReadRecords(PackageReader& reader, Verified& v) {
    for (std::int32_t i = 0; i < reader.Header().recordCount; ++i) {
        FileRecord r;
        if (int e = reader.ReadFileRecord(&r)) return {e, {}};
        if (!IsValidFileKind(r.kind)) return {kErrorFileKind, {}};
        v.records.push_back(Summarize(r));
    }
    return {reader.FinishDataArea(), {}};
}

Failure ReadPackage(FileImage& image, PackageReader& reader, InstallSettings& s, Verified& v) {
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
    e = reader.BuildUninstallerImage(s.Has(pf::kCheckStubChecksum), s.DataBeyondImage != 0,
                                     &uninstaller);
    if (e) return {e, {}};
    v.stubMatches = StubChecksumOf(image, reader.Layout()) == h.stubChecksum;
    e = reader.OpenDataArea(s.DataBeyondImage != 0, s.Has(pf::kCompressedBlocks));
    if (e == kPackageDataReadFailed) return {0, "reading the data area failed"};
    if (e) return {e, {}};
    Failure f = ReadRecords(reader, v);
    if (f.error == kPackageDataReadFailed) return {0, "reading the data area failed"};
    if (f.error) return f;
    CheckPeChecksum(image, reader.Layout(), v);
    return {};
}

void ReportHeader(Report& r, const PackageReader& reader, const Verified& v) {
    const PeLayout& l = reader.Layout();
    const PackageHeader& h = reader.Header();
    r.BeginGroup("section");
    r.Int("fileOffset", l.fileOffset);
    r.Hex("virtualAddress", l.virtualAddress, 8);
    r.Int("rawSize", l.rawSize);
    r.Int("virtualSize", l.virtualSize);
    r.Int("fileSize", l.fileSize);
    r.Hex("peChecksum", v.peChecksumStored, 8);
    r.Bool("peChecksumMatches", v.peChecksum == v.peChecksumStored);
    r.EndGroup();
    r.BeginGroup("header");
    r.Hex("magic", h.magic, 8);
    r.Text("version", h.version.CStr());
    r.Flags("ProductFlags2", h.ProductFlags2, 8, FlagNames2(h.ProductFlags2));
    r.Int("settingsSize", h.settingsSize);
    r.Hex("settingsKey", h.settingsKey, 8);
    r.Hex("stubChecksum", h.stubChecksum, 8);
    r.Bool("stubChecksumMatches", v.stubMatches);
    r.Int("packageLength", h.packageLength);
    r.Int("recordCount", h.recordCount);
    r.Int("dataLength", h.dataLength);
    r.Hex("dataChecksum", h.dataChecksum, 8);
    if (h.hasCipherKey) r.Text("cipherKey", HexBytes(h.cipherKey, sizeof h.cipherKey));
    r.Text("headerCheck", v.headerCheck == HeaderCheckState::Sound     ? "sound"
                          : v.headerCheck == HeaderCheckState::Damaged ? "damaged"
                                                                       : "absent");
    r.EndGroup();
}

} // namespace

int InspectInstaller(const std::filesystem::path& path, bool json, std::ostream& out,
                     std::ostream& err) {
    FileImage image(path);
    if (!image.IsOpen()) {
        err << "error: cannot read " << path.string() << ": " << image.OpenError() << "\n";
        return 1;
    }
    PackageReader reader(image);
    InstallSettings settings;
    Verified verified;
    Failure f = ReadPackage(image, reader, settings, verified);
    if (f.error) {
        err << "error: corrupt package (error " << f.error << ")\n";
        return 1;
    }
    if (!f.text.empty()) {
        err << "error: " << path.string() << ": " << f.text << "\n";
        return 1;
    }
    std::unique_ptr<Report> report = json ? MakeJsonReport(out) : MakeTextReport(out);
    report->Text("file", path.string());
    ReportHeader(*report, reader, verified);
    std::vector<std::uint8_t> program(reader.Layout().fileOffset);
    if (image.ReadAt(0, program.data(), program.size())) ReportResources(*report, program);
    ReportSettings(*report, settings);
    ReportRecords(*report, verified.records);
    report.reset();
    if (verified.headerCheck == HeaderCheckState::Damaged) {
        err << "error: corrupt package (error " << kErrorHeaderCheck << ")\n";
        return 1;
    }
    return 0;
}

} // namespace vd::builder
