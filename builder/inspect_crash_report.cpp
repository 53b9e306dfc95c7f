/*
 * Finds the crash-report settings stored inside the engine's bytes and prints them.
 * ReadCrashRecord searches for a marker, copies the structure that begins there and cuts four
 * texts out of its fixed-size fields. ReportCrashRecord then takes that optional result and writes
 * the status and the texts, each with the project key behind it.
 */
#include "inspect_crash_report.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diagnostics/crash_channel.h"
#include "inspect_text.h"

namespace vd::builder {
namespace {

// strnlen stops at `room`, so a text that fills its field to the last byte, with no terminating
// zero, is still read within bounds.
std::string FieldText(const char* field, std::size_t room) {
    return std::string(field, strnlen(field, room));
}

void Field(Report& r, const char* name, const char* key, const std::string& text) {
    r.NextKeys(std::vector<std::string>{key});
    r.Text(name, Cp1252ToUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

// An `end` outside the file is refused before the buffer is sized by it.
std::optional<CrashReportSettings> ReadCrashRecord(ExecutableImage& image, std::int64_t end) {
    if (end <= 0 || end > image.FileSize()) return std::nullopt;
    std::vector<std::uint8_t> code(static_cast<std::size_t>(end));
    if (!image.ReadAt(0, code.data(), code.size())) return std::nullopt;
    static const char marker[] = VD_CRASH_CHANNEL_MARKER;
    auto first = std::search(code.begin(), code.end(), marker, marker + sizeof marker);
    // The whole structure has to fit before `end`. The second search starts one byte after the
    // first hit, so even an overlapping marker counts as a second one and the result is nullopt.
    if (first == code.end() || code.end() - first < std::ptrdiff_t(sizeof(CrashChannel)) ||
        std::search(first + 1, code.end(), marker, marker + sizeof marker) != code.end())
        return std::nullopt;
    // Copied rather than cast, because the marker may sit at an address that is not aligned for
    // CrashChannel.
    CrashChannel c;
    std::memcpy(&c, &*first, sizeof c);
    CrashReportSettings s;
    s.maker = FieldText(c.maker, sizeof c.maker);
    s.sender = FieldText(c.sender, sizeof c.sender);
    s.header = FieldText(c.header, sizeof c.header);
    s.formAddress = FieldText(c.formAddress, sizeof c.formAddress);
    return s;
}

void ReportCrashRecord(Report& r, const std::optional<CrashReportSettings>& record) {
    r.BeginGroup("crashReport");
    r.Text("status", !record                            ? "no record"
                     : *record == CrashReportSettings{} ? "not configured"
                                                        : "configured");
    if (record) {
        Field(r, "maker", "crash_report.maker", record->maker);
        Field(r, "sender", "crash_report.sender", record->sender);
        Field(r, "header", "crash_report.header", record->header);
        Field(r, "formAddress", "crash_report.form_address", record->formAddress);
    }
    r.EndGroup();
}

} // namespace vd::builder
