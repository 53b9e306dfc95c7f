#pragma once
// Inspect's report of the crash-report record that the build wrote into the
// engine's program code (crash_report.h): where the installer sends reports.
#include <cstdint>
#include <optional>

#include "crash_report.h"
#include "inspect_report.h"
#include "package/executable_image.h"

namespace vd::builder {

// The record in the image's first `end` bytes (the engine before its package);
// nullopt when there is none, or more than one.
std::optional<CrashReportSettings> ReadCrashRecord(ExecutableImage& image, std::int64_t end);

// Group "crashReport": its status ("configured", "not configured": the defaults,
// "no record") and, with a record, its four texts under their keys.
void ReportCrashRecord(Report& r, const std::optional<CrashReportSettings>& record);

} // namespace vd::builder
