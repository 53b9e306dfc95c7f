#pragma once
// Installed files are closed on a helper thread: closing a file is a round trip
// to the system, and the loop can meanwhile create the next file. Only files
// that nothing else opens during the loop are handed over; a record that
// writes a path still waiting to be closed first waits for it.

#include <stdint.h>

#include "core/string.h"

namespace vd {

// A case-insensitive (for ASCII letters) hash of a path.
uint32_t PathHash(const String& path);

// The helper of one file loop, started with the first handle handed over.
class DeferredCloser {
  public:
    DeferredCloser() = default;
    DeferredCloser(const DeferredCloser&) = delete;
    DeferredCloser& operator=(const DeferredCloser&) = delete;
    ~DeferredCloser() { Stop(); }

    // Takes the handle of a written file; it is closed soon. Closed at once
    // when the helper cannot start or has many handles waiting.
    void CloseLater(void* handle, uint32_t pathHash);
    // Whether a handle of a path with this hash may still be open.
    bool MayStillBeOpen(uint32_t pathHash) const;
    // Every handle handed over is closed when this returns.
    void CloseHandedFiles();
    // CloseHandedFiles, then ends the helper thread; a later hand-over starts
    // it again.
    void Stop();

    // The queue and the thread, defined with the thread's code.
    struct Helper;

  private:
    Helper* Started();
    Helper* helper_ = nullptr;
};

} // namespace vd
