#pragma once
// How the install sequence and the operations report progress: a status text
// given by message number, a detail text (the file being written), a
// percentage, and the pause points that keep a status readable. Nothing here
// knows a window: reports go to the view given to SetView, and nowhere while
// there is none.
#include <stdint.h>

#include "core/string.h"
#include "package/messages.h"

namespace vd {

class ProgressView {
  public:
    virtual ~ProgressView() = default;
    // UTF-16 text for the status line.
    virtual void ShowStatus(const String& text) = 0;
    // 0 to 100.
    virtual void ShowPercent(int percent) = 0;
};

// The reports of one run: the view it shows them in, the last percentage and
// the moment the pause points measure from. Each road's run holds one.
class ProgressReport {
  public:
    // Null: reports are dropped. The view must outlive its registration.
    void SetView(ProgressView* view) { view_ = view; }
    ProgressView* View() const { return view_; }

    // Message n on the status line, and the moment the pause points measure from.
    void Status(int message);
    void Status(Msg m) { Status(int(m)); }
    // Message n on the status line without touching that moment.
    void StatusText(int message);
    void StatusText(Msg m) { StatusText(int(m)); }
    // A text of our own (a path, UTF-16) on the status line.
    void StatusDetail(const String& text);
    // "Registering <file>..." (message 77) naming `item`.
    void StatusRegistering(const String& item);
    void Progress(int percent);
    int LastProgress() const { return percent_; }

    // Automatic mode has no pauses.
    void SetPauses(bool on) { paused_ = on; }
    // Waits, dispatching window messages, until `ms` milliseconds have passed
    // since the last Status(n); nothing when pauses are off. Without any
    // Status(n) yet it only sets the moment (Windows).
    void WaitForStatus(uint32_t ms);
    // The package's pause, in milliseconds.
    void SetPause(uint32_t ms) { pauseMs_ = ms; }
    // WaitForStatus with the package's pause (Windows).
    void PausePoint() { WaitForStatus(pauseMs_); }

  private:
    void Stamp();

    ProgressView* view_ = nullptr;
    int percent_ = 0;
    bool paused_ = true;
    bool stamped_ = false;
    uint32_t stamp_ = 0;
    uint32_t pauseMs_ = 0;
};

// The distance between two millisecond tick counts, taken the short way round
// so that a wrap of the counter does not stall a wait.
uint32_t TickDistance(uint32_t a, uint32_t b);

} // namespace vd
