#include "operations/progress.h"

#include "package/languages.h"

namespace vd {

namespace {

ProgressView* g_view = nullptr;
int g_percent = 0;

} // namespace

void SetProgressView(ProgressView* view) {
    g_view = view;
}

ProgressView* CurrentProgressView() {
    return g_view;
}

void StatusText(int message) {
    if (g_view) g_view->ShowStatus(Message(message));
}

void StatusDetail(const String& text) {
    if (g_view) g_view->ShowStatus(text);
}

void Progress(int percent) {
    g_percent = percent;
    if (g_view) g_view->ShowPercent(percent);
}

int LastProgress() {
    return g_percent;
}

uint32_t TickDistance(uint32_t a, uint32_t b) {
    uint32_t forward = a - b, backward = b - a;
    return forward < backward ? forward : backward;
}

} // namespace vd
