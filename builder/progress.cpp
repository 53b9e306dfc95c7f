/*
 * Shows progress on one terminal line that is redrawn in place after a carriage return. Update
 * filters out calls that would not change the picture, Line builds the text without touching the
 * object, and Finish blanks it out. drawn_ records whether there is something to erase, so Finish
 * may be called repeatedly.
 */
#include "progress.h"

#include <algorithm>

namespace vd::builder {

TerminalProgress::TerminalProgress(std::FILE* out, std::string label, bool enabled,
                                   std::uint64_t threshold, int columns)
    : out_(out), label_(std::move(label)), enabled_(enabled), threshold_(threshold),
      columns_(std::max(columns, 20)) {}

// Clears the bar also when an exception ends the build.
TerminalProgress::~TerminalProgress() {
    Finish();
}

namespace {
std::string Mebibytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}
} // namespace

std::string TerminalProgress::Line(const std::string& label, std::uint64_t done,
                                   std::uint64_t total, int columns) {
    done = std::min(done, total);
    int percent = total ? static_cast<int>(done * 100 / total) : 100;
    // Fixed widths, so the bar keeps its length from start to end.
    std::string count = Mebibytes(done), all = Mebibytes(total);
    // Pads to the width of the total: "9.5" beside "128.0" gets two spaces.
    count.insert(0, all.size() - std::min(all.size(), count.size()), ' ');
    std::string share = std::to_string(percent);
    share.insert(0, 3 - std::min<std::size_t>(3, share.size()), ' ');
    std::string tail = " " + share + "% " + count + "/" + all + " MiB";
    // The bar takes what is left of the line, one column short so the cursor never wraps.
    int room = columns - 1 - static_cast<int>(label.size()) - static_cast<int>(tail.size()) - 3;
    std::string line = label;
    // With 80 columns, a 9-character label and a 21-character tail, room is 46, and half done
    // fills 23. Below ten the bar is left out.
    if (room >= 10) {
        int filled =
            total ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * room)
                  : room;
        line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(room - filled), '.') + "]";
    }
    line += tail;
    if (static_cast<int>(line.size()) >= columns)
        line.resize(static_cast<std::size_t>(columns - 1));
    return line;
}

void TerminalProgress::Update(std::uint64_t done, std::uint64_t total) {
    if (!enabled_ || total < threshold_) return;
    int permille = static_cast<int>(std::min(done, total) * 1000 / total);
    if (permille == lastPermille_) return; // redraw only when the bar can change
    lastPermille_ = permille;
    std::fprintf(out_, "\r%s", Line(label_, done, total, columns_).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void TerminalProgress::Finish() {
    if (!drawn_) return;
    // Line returns at most columns_ - 1 characters, so this many blanks cover any earlier drawing.
    std::fprintf(out_, "\r%s\r", std::string(static_cast<std::size_t>(columns_ - 1), ' ').c_str());
    std::fflush(out_);
    drawn_ = false;
}

} // namespace vd::builder
