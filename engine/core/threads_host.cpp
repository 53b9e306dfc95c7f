// Locks, semaphores and worker threads on the host (POSIX threads), so code
// that runs work on other threads can be tested natively and under the
// sanitizers.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <new>

#include "core/threads.h"

namespace vd {
namespace {

// The header reserves plain bytes so that it needs no pthread types; this ties that size to the
// real mutex.
static_assert(sizeof(pthread_mutex_t) <= 48, "Lock storage too small");

pthread_mutex_t* Mutex(unsigned char* storage) {
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

// One flag per thread, set by Trampoline around the thread's procedure, so IsWorkerThread needs no
// lock.
thread_local bool tWorker = false;

// The count stays within 0..maximum and changes only with the mutex held.
struct SemaphoreState {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    int32_t count;
    int32_t maximum;
};

// Shared by the Thread object and the running thread. The one condition variable announces both
// resuming and ending, so waiters must test the flag they care about.
struct ThreadState {
    ThreadProc proc;
    void* arg;
    pthread_t thread{};
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    bool resumed = false;
    bool ended = false;
    bool joined = false;
    unsigned code = 0;
};

// pthread_cond_timedwait takes an absolute time, by default on the realtime clock. Adding 1500 ms
// to 10.7 s gives 11 s and 1.2e9 ns, which the carry turns into 12.2 s.
timespec Deadline(uint32_t milliseconds) {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += long(milliseconds % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// Waits on `cond` until `done()` holds; false when the time ran out first.
template <typename Done>
bool WaitUntil(pthread_mutex_t* m, pthread_cond_t* c, uint32_t milliseconds, Done done) {
    // Fixed once before the loop, so wakeups that do not satisfy done() cannot stretch the total
    // wait. The caller must hold the mutex.
    const timespec deadline = Deadline(milliseconds);
    while (!done()) {
        if (milliseconds == kWaitForever) {
            pthread_cond_wait(c, m);
        } else if (pthread_cond_timedwait(c, m, &deadline) == ETIMEDOUT) {
            // The condition may have come true between the timeout and getting the mutex back, so
            // it is tested once more.
            return done();
        }
    }
    return true;
}

void* Trampoline(void* p) {
    ThreadState* s = static_cast<ThreadState*>(p);
    pthread_mutex_lock(&s->mutex);
    // The flag is tested before sleeping because Resume may have run before this thread got here.
    while (!s->resumed)
        pthread_cond_wait(&s->changed, &s->mutex);
    pthread_mutex_unlock(&s->mutex);
    tWorker = true;
    // The procedure runs without the mutex, so Wait and ExitCode can look at the state meanwhile.
    // The code is stored before ended is announced, both under the mutex.
    const unsigned code = s->proc(s->arg);
    tWorker = false;
    pthread_mutex_lock(&s->mutex);
    s->code = code;
    s->ended = true;
    pthread_cond_broadcast(&s->changed);
    pthread_mutex_unlock(&s->mutex);
    return nullptr;
}

} // namespace

Lock::Lock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE); // as a critical section
    pthread_mutex_init(Mutex(section_), &attr);
    pthread_mutexattr_destroy(&attr);
}
Lock::~Lock() {
    pthread_mutex_destroy(Mutex(section_));
}
void Lock::Enter() {
    pthread_mutex_lock(Mutex(section_));
}
// The mutex is recursive, so the owning thread succeeds here too and owes one more Leave.
bool Lock::TryEnter() {
    return pthread_mutex_trylock(Mutex(section_)) == 0;
}
void Lock::Leave() {
    pthread_mutex_unlock(Mutex(section_));
}

Semaphore::Semaphore(int32_t initial, int32_t maximum) {
    // Bad limits or failed allocation leave handle_ null; IsValid, Release and Wait then return
    // false.
    if (maximum <= 0 || initial < 0 || initial > maximum) return;
    SemaphoreState* s = new (std::nothrow) SemaphoreState;
    if (!s) return;
    s->count = initial;
    s->maximum = maximum;
    handle_ = s;
}
Semaphore::~Semaphore() {
    SemaphoreState* s = static_cast<SemaphoreState*>(handle_);
    if (!s) return;
    pthread_cond_destroy(&s->changed);
    pthread_mutex_destroy(&s->mutex);
    delete s;
}
bool Semaphore::Release(int32_t count) {
    SemaphoreState* s = static_cast<SemaphoreState*>(handle_);
    if (!s || count <= 0) return false;
    pthread_mutex_lock(&s->mutex);
    // Comparing with the remaining room avoids overflowing the sum. A release is all or nothing:
    // with count 3 of 5, releasing 3 fails and the count stays 3.
    const bool fits = count <= s->maximum - s->count;
    if (fits) {
        s->count += count;
        // One release may admit several waiters, so all wake and each tests the count again.
        pthread_cond_broadcast(&s->changed);
    }
    pthread_mutex_unlock(&s->mutex);
    return fits;
}
bool Semaphore::Wait(uint32_t milliseconds) {
    SemaphoreState* s = static_cast<SemaphoreState*>(handle_);
    if (!s) return false;
    pthread_mutex_lock(&s->mutex);
    const bool got =
        WaitUntil(&s->mutex, &s->changed, milliseconds, [s] { return s->count > 0; });
    // Taken under the same hold of the mutex as the test, so two waiters cannot take the same
    // unit.
    if (got) s->count--;
    pthread_mutex_unlock(&s->mutex);
    return got;
}

// The state lives until the thread is joined; an object destroyed while its
// thread runs leaves the thread detached, as closing a handle would.
Thread::~Thread() {
    ThreadState* s = static_cast<ThreadState*>(handle_);
    if (!s) return;
    // A thread never resumed would sleep in Trampoline forever, so destroying the object lets its
    // procedure run.
    if (!s->resumed) Resume();
    if (s->joined) {
        delete s;
    } else {
        pthread_detach(s->thread); // the state then stays for the thread's lifetime
    }
}

bool Thread::Start(ThreadProc proc, void* arg, int, bool suspended) {
    // An object starts at most one thread: handle_ stays set after the thread has ended.
    if (handle_ || !proc) return false;
    ThreadState* s = new (std::nothrow) ThreadState;
    if (!s) return false;
    s->proc = proc;
    s->arg = arg;
    if (pthread_create(&s->thread, nullptr, Trampoline, s) != 0) {
        // No thread was created, so nothing else refers to the state.
        delete s;
        return false;
    }
    static uint32_t next = 1;
    handle_ = s;
    // The ids are this counter's values, not system thread ids. The increment is atomic because
    // several threads may call Start at once.
    id_ = __atomic_fetch_add(&next, 1, __ATOMIC_RELAXED);
    return suspended || Resume();
}

bool Thread::Resume() {
    ThreadState* s = static_cast<ThreadState*>(handle_);
    if (!s) return false;
    pthread_mutex_lock(&s->mutex);
    s->resumed = true;
    pthread_cond_broadcast(&s->changed);
    pthread_mutex_unlock(&s->mutex);
    return true;
}

bool Thread::Wait(uint32_t milliseconds) {
    ThreadState* s = static_cast<ThreadState*>(handle_);
    if (!s) return false;
    pthread_mutex_lock(&s->mutex);
    const bool ended = WaitUntil(&s->mutex, &s->changed, milliseconds, [s] { return s->ended; });
    // A pthread may be joined only once. Claiming the join under the mutex lets repeated or
    // concurrent waits succeed without a second pthread_join.
    const bool join = ended && !s->joined;
    if (join) s->joined = true;
    pthread_mutex_unlock(&s->mutex);
    // Once ended is set the thread has only to return, so the join adds little to a timed wait.
    if (join) pthread_join(s->thread, nullptr);
    return ended;
}

bool Thread::ExitCode(uint32_t* code) const {
    ThreadState* s = static_cast<ThreadState*>(handle_);
    if (!s) return false;
    pthread_mutex_lock(&s->mutex);
    const bool ended = s->ended;
    if (ended && code) *code = s->code;
    pthread_mutex_unlock(&s->mutex);
    return ended;
}

bool IsWorkerThread() {
    return tWorker;
}

} // namespace vd
