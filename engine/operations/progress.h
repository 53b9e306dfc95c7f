#pragma once
// How the install sequence and the operations report progress: a status text
// given by message number, a detail text (the file being written), a
// percentage, and the pause points that keep a status readable. Nothing here
// knows a window: the progress window registers itself as the view when it
// opens; until then (and in automatic mode without one) reports go nowhere.
#include <stdint.h>

#include "core/string.h"

namespace vd {

class ProgressView {
  public:
    virtual ~ProgressView() = default;
    // UTF-16 text for the status line.
    virtual void ShowStatus(const String& text) = 0;
    // 0 to 100.
    virtual void ShowPercent(int percent) = 0;
};

// Null: reports are dropped. The view must outlive its registration.
void SetProgressView(ProgressView* view);
ProgressView* CurrentProgressView();

// Message n on the status line, and the moment the pause points measure from.
void Status(int message);
// Message n on the status line without touching that moment.
void StatusText(int message);
// A text of our own (a path, UTF-16) on the status line.
void StatusDetail(const String& text);
void Progress(int percent);
int LastProgress();

// Automatic mode has no pauses; the shell switches them with the mode.
void SetStatusPauses(bool on);
// Waits, dispatching window messages, until `ms` milliseconds have passed since
// the last Status(n); nothing when pauses are off. Without any Status(n) yet it
// only sets the moment.
void WaitForStatus(uint32_t ms);
// WaitForStatus with the package's pause.
void PausePoint();

// The distance between two millisecond tick counts, taken the short way round
// so that a wrap of the counter does not stall a wait.
uint32_t TickDistance(uint32_t a, uint32_t b);

} // namespace vd
