/*
 * Reads the crash reporter's settings from the project and later stamps them into the engine
 * image. ReadCrashReportSection checks each text against the size of its field in CrashChannel, so
 * that WriteCrashChannel can copy it whole. The record is found by searching the image for its
 * marker.
 */
#include "crash_report.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/crash_channel.h"
#include "package_writer.h"
#include "project.h"
#include "project_context.h"
#include "project_text.h"
#include "toml_reader.h"

namespace vd::builder {
namespace {

bool IsWebAddress(const std::string& a) {
    auto starts = [&](std::string_view p) {
        return a.size() > p.size() && std::equal(p.begin(), p.end(), a.begin(), [](char x, char y) {
                   return x == (y >= 'A' && y <= 'Z' ? char(y - 'A' + 'a') : y);
               });
    };
    return starts("http://") || starts("https://");
}

std::string Text(TableReader& r, std::string_view key, std::string_view fallback,
                 std::size_t room) {
    std::string text = ReadCp1252Bytes(r, key, fallback);
    // One byte of the field is kept for the closing zero: a field of 64 bytes takes 63.
    if (text.size() >= room)
        r.FailValue(key, "\"" + std::string(key) + "\" holds at most " + std::to_string(room - 1) +
                             " bytes");
    return text;
}

} // namespace

void ReadCrashReportSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "crash_report", [&](TableReader& r) {
        CrashReportSettings& s = cx.project.crashReport;
        // Used only for the sizes of its fields, so the limits follow the record's layout.
        const CrashChannel c{};
        s.maker = Text(r, "maker", VD_CRASH_DEFAULT_MAKER, sizeof c.maker);
        s.sender = Text(r, "sender", "", sizeof c.sender);
        s.header = Text(r, "header", VD_CRASH_DEFAULT_HEADER, sizeof c.header);
        s.formAddress = Text(r, "form_address", "", sizeof c.formAddress);
        if (!s.formAddress.empty() && !IsWebAddress(s.formAddress))
            r.FailValue("form_address", "\"form_address\" must start with http:// or https://");
        // True when exactly one of the two is empty. The error is placed at the one that was
        // given.
        if (s.sender.empty() != s.formAddress.empty())
            r.FailValue(s.sender.empty() ? "form_address" : "sender",
                        "\"sender\" and \"form_address\" go together: reports are sent only "
                        "with both");
    });
}

void WriteCrashChannel(std::vector<std::uint8_t>& engine, const CrashReportSettings& settings) {
    static const char marker[] = VD_CRASH_CHANNEL_MARKER;
    // sizeof counts the marker's closing zero, so that byte has to match too.
    auto first = std::search(engine.begin(), engine.end(), marker, marker + sizeof marker);
    // An engine of one's own without a reporter is fine as long as nothing is asked of it.
    if (first == engine.end() && settings == CrashReportSettings{}) return;
    // The order matters: first + 1 is valid only once a marker has been found. The last test makes
    // sure the whole record fits before the image's end.
    if (first == engine.end() ||
        std::search(first + 1, engine.end(), marker, marker + sizeof marker) != engine.end() ||
        engine.end() - first < std::ptrdiff_t(sizeof(CrashChannel)))
        throw WriteError("the engine has no crash report record (or more than one)");
    // Starts zeroed, and put() copies at most room - 1 bytes, so each text ends in a zero and
    // nothing of the old record remains.
    CrashChannel c{};
    std::memcpy(c.marker, marker, sizeof marker);
    auto put = [](char* to, std::size_t room, const std::string& text) {
        std::memcpy(to, text.data(), std::min(text.size(), room - 1));
    };
    put(c.maker, sizeof c.maker, settings.maker);
    put(c.sender, sizeof c.sender, settings.sender);
    put(c.header, sizeof c.header, settings.header);
    put(c.formAddress, sizeof c.formAddress, settings.formAddress);
    // Overwrites the record in place, so the image keeps its size. Copying bytes avoids relying on
    // the record's alignment in the vector.
    std::memcpy(&*first, &c, sizeof c);
}

} // namespace vd::builder
