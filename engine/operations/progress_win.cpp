// The pause points: a status text stays readable for the package's pause, while
// our windows keep painting.
#include "operations/progress.h"

#include <windows.h>

#include "core/process.h"
#include "package/own_package.h"

namespace vd {

namespace {

bool g_paused = true;
bool g_stamped = false;
uint32_t g_stamp = 0;

void Stamp() {
    g_stamp = GetTickCount();
    g_stamped = true;
}

} // namespace

void Status(int message) {
    StatusText(message);
    Stamp();
}

void SetStatusPauses(bool on) {
    g_paused = on;
}

void WaitForStatus(uint32_t ms) {
    if (!g_paused) return;
    if (!g_stamped) {
        Stamp();
        return;
    }
    for (uint32_t i = 0; i < ms; i++) {
        if (!PumpPendingMessages()) return;
        if (TickDistance(GetTickCount(), g_stamp) >= ms) return;
        Sleep(50);
    }
}

void PausePoint() {
    WaitForStatus(Settings().PauseCount);
}

} // namespace vd
