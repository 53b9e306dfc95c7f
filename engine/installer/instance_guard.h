#pragma once
// Keeps any two installers made by our builder from running at once (Windows).

namespace vd {

// Shared by every package the builder makes, not just copies of one product.
constexpr char kInstanceMutexName[] = "Veldrane QZT";

enum class InstanceGuard {
    Acquired, // held until the process ends
    Busy,     // another installer holds it
    Skipped,  // the mutex could not be created
};
// Tests pass their own name, so they never fight real installers.
InstanceGuard TryAcquireInstanceGuard(const char* name = kInstanceMutexName);

// When another installer runs: message 91 (unless `quietErrors`) and the
// AnotherRunning end.
void ApplyInstanceGuard(bool quietErrors);

} // namespace vd
