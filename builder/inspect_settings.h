#pragma once
// Inspect's report of the decoded settings and file records.

#include <cstdint>
#include <string>
#include <vector>

#include "inspect_report.h"
#include "package/file_record.h"
#include "package/settings.h"

namespace vd::builder {

// Names of the set bits ("bit N" for bits without a name).
std::vector<std::string> FlagNames(std::uint64_t productFlags);
std::vector<std::string> FlagNames2(std::uint32_t productFlags2);
// Every named bit with the project key behind it (project_keys.h).
std::vector<Report::FlagBit> FlagBits(std::uint64_t productFlags);
std::vector<Report::FlagBit> FlagBits2(std::uint32_t productFlags2);
std::string HexBytes(const std::uint8_t* p, std::size_t n);
// "2024/01/31 12:00:05", with "no date" or "no time" for the missing part.
std::string StampText(const DateTime& stamp);

// A file record without its data, texts as UTF-8.
struct RecordSummary {
    std::string name, info, iconPath, arguments, destination, workingFolder;
    std::uint32_t kind = 0, flags = 0, attributes = 0, msiLevel = 0, dataChecksum = 0;
    DateTime stamp;
    std::int64_t size = 0;
};
RecordSummary Summarize(const FileRecord& record);

void ReportSettings(Report& r, const InstallSettings& s);
void ReportRecords(Report& r, const std::vector<RecordSummary>& records);

} // namespace vd::builder
