#pragma once
// The [crash_report] table: where the engine's crash reporter sends reports, and
// the record in the engine image that carries it (diagnostics/crash_channel.h).
#include <cstdint>
#include <string>
#include <vector>

namespace vd::builder {

class TableReader;
struct LoadContext;

// Code page 1252 texts as the engine shows and sends them.
struct CrashReportSettings {
    std::string maker = "the maker of this program"; // the name in the apology
    std::string sender;                              // the form's "from"; empty: not sent
    std::string header = "X-Veldrane-Report: 1";     // the internal header line
    std::string formAddress;                         // http:// or https://
    bool operator==(const CrashReportSettings&) const = default;
};

// Reads [crash_report]; without it, or without an address, reports are shown but not sent.
void ReadCrashReportSection(LoadContext& cx, TableReader& root);

// Writes the settings into the engine's record in place. Throws WriteError when
// the image has more than one record, or none while the settings are not the defaults.
void WriteCrashChannel(std::vector<std::uint8_t>& engine, const CrashReportSettings& settings);

} // namespace vd::builder
