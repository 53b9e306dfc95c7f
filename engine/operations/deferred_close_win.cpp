#include "operations/deferred_close.h"

#include <windows.h>

#include "core/threads.h"

namespace vd {

namespace {

// Handles waiting at most; beyond, files are closed at once. It also bounds
// how long a wait in CloseHandedFiles can take.
constexpr int32_t kMostWaiting = 64;
// The helper is woken after this many handles (one system call for many
// files), and looks on its own every few milliseconds.
constexpr int32_t kWakeEvery = 16;
constexpr uint32_t kLookEveryMs = 5;

struct Waiting {
    HANDLE handle;
    uint32_t hash;
};

} // namespace

struct DeferredCloser::Helper {
    Lock lock;
    Semaphore wake{0, 0x7FFFFFFF};
    Thread thread;
    Waiting queue[kMostWaiting];
    int32_t first = 0;
    int32_t count = 0;
    int32_t sinceWake = 0;
    bool closing = false; // the helper holds one it took from the queue
    uint32_t closingHash = 0;
    bool stopping = false;
    bool failed = false;
};

namespace {

using Closer = DeferredCloser::Helper;

// Takes the oldest waiting handle; false when none waits. The helper marks
// the one it holds, so that it still counts as open until closed.
bool Take(Closer& c, HANDLE* handle, bool helper) {
    LockGuard guard(c.lock);
    if (c.count == 0) return false;
    const Waiting& w = c.queue[c.first];
    *handle = w.handle;
    if (helper) {
        c.closingHash = w.hash;
        c.closing = true;
    }
    c.first = (c.first + 1) % kMostWaiting;
    c.count--;
    return true;
}

void Closed(Closer& c) {
    LockGuard guard(c.lock);
    c.closing = false;
}

unsigned Run(void* p) {
    Closer& c = *static_cast<Closer*>(p);
    for (;;) {
        c.wake.Wait(kLookEveryMs);
        HANDLE h;
        while (Take(c, &h, true)) {
            CloseHandle(h);
            Closed(c);
        }
        LockGuard guard(c.lock);
        if (c.stopping && c.count == 0) return 0;
    }
}

} // namespace

DeferredCloser::Helper* DeferredCloser::Started() {
    if (helper_) return helper_;
    Closer* c = new Closer;
    if (!c->wake.IsValid() || !c->thread.Start(&Run, c)) c->failed = true;
    helper_ = c;
    return c;
}

uint32_t PathHash(const String& path) {
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < path.LengthW(); i++) {
        char16_t ch = path.GetW(i);
        if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
        h = (h ^ ch) * 16777619u;
    }
    return h;
}

void DeferredCloser::CloseLater(void* handle, uint32_t pathHash) {
    if (!handle) return;
    Closer* c = Started();
    bool queued = false;
    bool wake = false;
    if (!c->failed) {
        LockGuard guard(c->lock);
        if (c->count < kMostWaiting) {
            c->queue[(c->first + c->count) % kMostWaiting] = {static_cast<HANDLE>(handle),
                                                              pathHash};
            c->count++;
            queued = true;
            wake = ++c->sinceWake >= kWakeEvery;
            if (wake) c->sinceWake = 0;
        }
    }
    if (!queued) {
        CloseHandle(static_cast<HANDLE>(handle));
        return;
    }
    if (wake) c->wake.Release();
}

bool DeferredCloser::MayStillBeOpen(uint32_t pathHash) const {
    Closer* c = helper_;
    if (!c) return false;
    LockGuard guard(c->lock);
    if (c->closing && c->closingHash == pathHash) return true;
    for (int32_t i = 0; i < c->count; i++)
        if (c->queue[(c->first + i) % kMostWaiting].hash == pathHash) return true;
    return false;
}

void DeferredCloser::CloseHandedFiles() {
    Closer* c = helper_;
    if (!c) return;
    // What still waits is closed here; the one the helper holds is waited for.
    HANDLE h;
    while (Take(*c, &h, false))
        CloseHandle(h);
    for (;;) {
        {
            LockGuard guard(c->lock);
            if (!c->closing) return;
        }
        Sleep(0);
    }
}

void DeferredCloser::Stop() {
    Closer* c = helper_;
    if (!c) return;
    CloseHandedFiles();
    if (!c->failed) {
        {
            LockGuard guard(c->lock);
            c->stopping = true;
        }
        c->wake.Release();
        c->thread.Wait();
    }
    helper_ = nullptr;
    delete c;
}

} // namespace vd
