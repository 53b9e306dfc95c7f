#include "operations/progress.h"

#include "package/languages.h"

namespace vd {

void ProgressReport::StatusText(int message) {
    if (view_) view_->ShowStatus(Message(message));
}

void ProgressReport::StatusRegistering(const String& item) {
    String text = Message(Msg::kRegisteringFile);
    text.ReplaceAllW(u"<file>", item.WStr());
    StatusDetail(text);
}

void ProgressReport::StatusDetail(const String& text) {
    if (view_) view_->ShowStatus(text);
}

void ProgressReport::Progress(int percent) {
    percent_ = percent;
    if (view_) view_->ShowPercent(percent);
}

uint32_t TickDistance(uint32_t a, uint32_t b) {
    // Unsigned subtraction wraps: for a = 5 and b = 0xFFFFFFFB, forward is 10 and backward
    // 0xFFFFFFF6, so the result is 10.
    uint32_t forward = a - b, backward = b - a;
    return forward < backward ? forward : backward;
}

} // namespace vd
