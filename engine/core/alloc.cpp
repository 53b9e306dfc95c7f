// Allocation policy: retries, the cache registry and the out-of-memory report.
#include "core/alloc.h"

#include <stdlib.h>

#include "core/fatal.h"
#include "core/format.h"

namespace vd {
namespace {

// Bounds the retries when caches keep reporting memory released but the request still fails.
constexpr int kMaxAttempts = 100;

ReallocFn g_realloc = nullptr;
CacheHolder* g_holders[kMaxCacheHolders];
int g_holderCount = 0;
int g_releaseRequests = 0;
bool g_ranShort = false;
const char* g_advice = "Make sure the hard drive is not full.";

void* Realloc(void* old, size_t size) {
    // A zero size would free the block; callers asking for nothing get one byte.
    if (size == 0) size = 1;
    // A failed realloc leaves `old` intact, so callers may retry with the same pointer.
    return g_realloc ? g_realloc(old, size) : realloc(old, size);
}

} // namespace

void SetReallocForTesting(ReallocFn fn) {
    g_realloc = fn;
}

CacheHolder::CacheHolder() {
    // Once the table is full a holder stays unlisted and is never asked; its destructor then finds
    // nothing to remove.
    if (g_holderCount < kMaxCacheHolders) g_holders[g_holderCount++] = this;
}

CacheHolder::~CacheHolder() {
    for (int i = 0; i < g_holderCount; i++) {
        if (g_holders[i] != this) continue;
        // Closing the gap by shifting keeps the holders in registration order, the order they are
        // asked in.
        for (int k = i + 1; k < g_holderCount; k++)
            g_holders[k - 1] = g_holders[k];
        g_holderCount--;
        return;
    }
}

bool RequestMemoryRelease() {
    g_ranShort = true;
    // The count is never reset, so this budget covers the whole process, not one allocation.
    if (g_releaseRequests >= kMaxReleaseRequests) return false;
    g_releaseRequests++;
    // A holder may unregister while releasing, so ask a snapshot.
    CacheHolder* snapshot[kMaxCacheHolders];
    int n = g_holderCount;
    for (int i = 0; i < n; i++)
        snapshot[i] = g_holders[i];
    bool released = false;
    for (int i = 0; i < n; i++)
        if (snapshot[i]->ReleaseMemory()) released = true;
    return released;
}

bool MemoryRanShort() {
    return g_ranShort;
}

void SetOutOfMemoryAdvice(const char* text) {
    // Only the pointer is kept, so the text must stay valid until a report is built.
    g_advice = text ? text : "";
}
const char* OutOfMemoryAdvice() {
    return g_advice;
}

int FormatOutOfMemoryReport(char* buf, int cap, size_t requested, const uint32_t* stack) {
    int n = FormatToBuffer(buf, cap,
                           "%s.\r\nAdvice: %s\r\nRequested size = %zu (0x%08zX)\r\n\r\n"
                           "Stack contents:",
                           "Out Of Memory", g_advice, requested, requested);
    // 80 words make ten rows of eight: a carriage return opens words 0, 8, 16 and so on, a space
    // the rest.
    for (int i = 0; i < kOutOfMemoryStackWords && n < cap; i++)
        n += FormatToBuffer(buf + n, cap - n, "%c%08X", i % 8 == 0 ? '\r' : ' ', stack[i]);
    return n < cap ? n : cap - 1;
}

void ReportOutOfMemory(size_t requested) {
    // The words and the text sit in stack buffers because the heap has just failed.
    uint32_t stack[kOutOfMemoryStackWords];
    CaptureStackWords(stack);
    char text[2048];
    FormatOutOfMemoryReport(text, sizeof text, requested, stack);
    FatalText(text);
}

int HandleOutOfMemory(size_t requested) {
    if (RequestMemoryRelease()) return 1;
    ReportOutOfMemory(requested);
}

void* MustAlloc(void* old, size_t size) {
    for (int attempt = 0; attempt < kMaxAttempts; attempt++) {
        if (void* p = Realloc(old, size)) return p;
        // Comes back only after a cache released something, hence the unchecked result.
        HandleOutOfMemory(size);
    }
    // Caches kept giving memory back, yet the request never fitted.
    ReportOutOfMemory(size);
}

void* MayAlloc(void* old, size_t size) {
    for (int attempt = 0; attempt < kMaxAttempts; attempt++) {
        if (void* p = Realloc(old, size)) return p;
        if (!RequestMemoryRelease()) break;
    }
    return nullptr;
}

void FreeMemory(void* p) {
    // A replacement set through SetReallocForTesting must therefore hand out blocks that free
    // accepts.
    free(p);
}

} // namespace vd
