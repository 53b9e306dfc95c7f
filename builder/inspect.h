#pragma once
// `veldrane inspect`: reads an installer with the engine's own decoder,
// verifying every checksum on the way, and prints what the package holds
// (header, flag words by name, settings with the project keys behind them,
// languages, file records, the crash-report record) as text or as one JSON
// object (docs/inspect-json.md).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "crash_report.h"
#include "inspect_report.h"
#include "inspect_settings.h"
#include "package/executable_image.h"
#include "package/header_check.h"
#include "package/package_reader.h"
#include "package/settings.h"

namespace vd::builder {

// What inspect reads from an installer, every checksum checked (diff compares two).
struct InstallerContents {
    PeLayout layout;
    PackageHeader header;
    InstallSettings settings;
    bool stubMatches = false;
    HeaderCheckState headerCheck = HeaderCheckState::Absent;
    std::uint32_t peChecksum = 0, peChecksumStored = 0;
    std::vector<RecordSummary> records;
    std::optional<CrashReportSettings> crashRecord; // nullopt: the engine has none
};

// Why an installer could not be read: a corrupt-package error number, or a text.
struct ReadFailure {
    int error = 0;
    std::string text;
    bool Failed() const { return error != 0 || !text.empty(); }
};
ReadFailure ReadInstaller(ExecutableImage& image, InstallerContents& out);
// The same for a file; the message for "error: ..." ("" when it was read), such as
// "cannot read PATH: reason", "corrupt package (error N)" or "PATH: it holds no package".
std::string ReadInstallerFile(const std::filesystem::path& path, InstallerContents& out);

// Everything inspect shows of an installer but its file name, in report order.
void ReportInstaller(Report& r, const InstallerContents& c);

// Returns the exit code: 0 when the package decoded cleanly, 1 when the file
// cannot be read or the package is damaged ("error: corrupt package (error N)"
// on err). `engine` is the builder's own, to tell which wizard pictures the
// installer replaced (none given: every picture counts as replaced).
int InspectInstaller(const std::filesystem::path& path, bool json, std::ostream& out,
                     std::ostream& err, std::span<const std::uint8_t> engine = {});

} // namespace vd::builder
