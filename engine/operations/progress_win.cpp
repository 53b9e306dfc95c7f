// The pause points: a status text stays readable for the package's pause, while
// our windows keep painting.
#include "operations/progress.h"

#include <windows.h>

#include "core/process.h"

namespace vd {

void ProgressReport::Stamp() {
    stamp_ = GetTickCount();
    stamped_ = true;
}

void ProgressReport::Status(int message) {
    StatusText(message);
    Stamp();
}

void ProgressReport::WaitForStatus(uint32_t ms) {
    if (!paused_) return;
    if (!stamped_) {
        Stamp();
        return;
    }
    for (uint32_t i = 0; i < ms; i++) {
        if (!PumpPendingMessages()) return;
        if (TickDistance(GetTickCount(), stamp_) >= ms) return;
        Sleep(50);
    }
}

} // namespace vd
