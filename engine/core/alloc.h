#pragma once
// Allocation policy: a must-succeed allocation that ends the process with the
// "Out Of Memory" report, a may-fail allocation that first asks caches to give
// memory back, and the registry of those caches.
#include <stddef.h>
#include <stdint.h>

namespace vd {

// Never returns null: on failure the out-of-memory handler runs (which either
// frees memory through a cache and retries, or ends the process).
void* MustAlloc(void* old, size_t size);
// Returns null after its retries; `old` stays valid then.
void* MayAlloc(void* old, size_t size);
void FreeMemory(void* p);

// An object holding memory it can drop on request (a cache). It registers
// itself while it lives; at most kMaxCacheHolders are asked.
class CacheHolder {
  public:
    CacheHolder();
    virtual ~CacheHolder();
    CacheHolder(const CacheHolder&) = delete;
    CacheHolder& operator=(const CacheHolder&) = delete;
    // Returns true when something was released.
    virtual bool ReleaseMemory() = 0;
};
constexpr int kMaxCacheHolders = 50;
constexpr int kMaxReleaseRequests = 50000;

// Asks every registered cache in turn; true when any released memory. Sets the
// out-of-memory flag. After kMaxReleaseRequests calls it asks nobody.
bool RequestMemoryRelease();
// True once memory ran short at any time in this process.
bool MemoryRanShort();

// The advice line of the out-of-memory report.
void SetOutOfMemoryAdvice(const char* text);
const char* OutOfMemoryAdvice();

// The new handler: returns non-zero when a cache released memory (retry);
// otherwise shows the out-of-memory report and ends the process.
int HandleOutOfMemory(size_t requested);
// Shows the "Out Of Memory" report for a request of `requested` bytes and ends the process.
[[noreturn]] void ReportOutOfMemory(size_t requested);
// Builds the report text; `stack` holds the 80 words shown (markers first).
int FormatOutOfMemoryReport(char* buf, int cap, size_t requested, const uint32_t* stack);
constexpr int kOutOfMemoryStackWords = 80;

// Tests replace the C library's realloc to simulate exhaustion; null restores it.
using ReallocFn = void* (*)(void*, size_t);
void SetReallocForTesting(ReallocFn fn);

// Platform part: fills `out` with kOutOfMemoryStackWords words of the current
// stack, beginning with the two marker words.
void CaptureStackWords(uint32_t* out);

} // namespace vd
