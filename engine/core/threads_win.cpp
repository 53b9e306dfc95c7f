// Locks, semaphores and worker threads on Win32.
#include <windows.h>
#include <process.h>

#include "core/threads.h"
#include "core/vector.h"

namespace vd {
namespace {

// Ties the bytes reserved in the header to the real size of the structure.
static_assert(sizeof(CRITICAL_SECTION) <= 48, "Lock storage too small");

CRITICAL_SECTION* Section(unsigned char* storage) {
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

// Missing on the oldest systems, so looked up rather than imported.
using TryEnterFn = BOOL(WINAPI*)(CRITICAL_SECTION*);
TryEnterFn TryEnterFunction() {
    // Looked up on the first call and then kept, including a null result.
    static TryEnterFn fn = [] {
        HMODULE k = GetModuleHandleW(L"kernel32.dll");
        return k ? reinterpret_cast<TryEnterFn>(
                       reinterpret_cast<void*>(GetProcAddress(k, "TryEnterCriticalSection")))
                 : nullptr;
    }();
    return fn;
}

// The ids of the running worker threads.
Lock& WorkerLock() {
    // Created on first use, so it does not depend on the order in which static objects are
    // initialised.
    static Lock lock;
    return lock;
}
Vector<uint32_t>& Workers() {
    static Vector<uint32_t> ids;
    return ids;
}

// Called by the starting thread while the new one is still suspended; RemoveWorker is called by
// the worker itself.
void AddWorker(uint32_t id) {
    LockGuard guard(WorkerLock());
    Workers().Append(id);
}

void RemoveWorker(uint32_t id) {
    LockGuard guard(WorkerLock());
    for (int32_t i = 0; i < Workers().Count(); i++)
        if (Workers()[i] == id) return Workers().Remove(i);
}

// Allocated on the heap because Start may return before the new thread reads it. Once the thread
// exists, Trampoline owns it.
struct StartInfo {
    ThreadProc proc;
    void* arg;
};

unsigned __stdcall Trampoline(void* p) {
    // Copied and freed before the procedure runs, so a long-running worker does not hold on to it.
    StartInfo info = *static_cast<StartInfo*>(p);
    delete static_cast<StartInfo*>(p);
    unsigned code = info.proc(info.arg);
    // Must happen before the thread ends, since the system may then give the same id to another
    // thread.
    RemoveWorker(GetCurrentThreadId());
    return code;
}

// Indexed by ThreadPriority, so the order must match that enum.
const int kPriorities[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                           THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                           THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                           THREAD_PRIORITY_TIME_CRITICAL};

} // namespace

Lock::Lock() {
    InitializeCriticalSection(Section(section_));
}
Lock::~Lock() {
    DeleteCriticalSection(Section(section_));
}
void Lock::Enter() {
    EnterCriticalSection(Section(section_));
}
void Lock::Leave() {
    LeaveCriticalSection(Section(section_));
}
bool Lock::TryEnter() {
    TryEnterFn fn = TryEnterFunction();
    // A missing system function looks the same to the caller as a lock held by another thread.
    return fn && fn(Section(section_));
}

Semaphore::Semaphore(int32_t initial, int32_t maximum) {
    handle_ = CreateSemaphoreW(nullptr, initial, maximum, nullptr);
}
Semaphore::~Semaphore() {
    if (handle_) CloseHandle(handle_);
}
// The system refuses a release that would pass the maximum and leaves the count unchanged.
bool Semaphore::Release(int32_t count) {
    return handle_ && ReleaseSemaphore(handle_, count, nullptr);
}
// kWaitForever has the same value as INFINITE. A timeout and a failed wait both give false.
bool Semaphore::Wait(uint32_t milliseconds) {
    return handle_ && WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
}

Thread::~Thread() {
    if (handle_) CloseHandle(handle_);
}

bool Thread::Start(ThreadProc proc, void* arg, int priority, bool suspended) {
    if (handle_ || !proc) return false;
    StartInfo* info = new StartInfo{proc, arg};
    unsigned id = 0;
    // Always created suspended, so the id is in the worker set before it runs.
    uintptr_t h = _beginthreadex(nullptr, 0, Trampoline, info, CREATE_SUSPENDED, &id);
    // The thread was never created, so the start data still belongs to this method.
    if (!h) {
        delete info;
        return false;
    }
    handle_ = reinterpret_cast<void*>(h);
    id_ = id;
    AddWorker(id);
    // New threads already have normal priority, and values outside the table are ignored.
    if (priority >= 0 && priority <= 6 && priority != kPriorityNormal)
        SetThreadPriority(handle_, kPriorities[priority]);
    return suspended || Resume();
}

bool Thread::Resume() {
    // ResumeThread returns the previous suspend count, or DWORD(-1) on failure, so resuming a
    // thread that already runs also gives true.
    return handle_ && ResumeThread(handle_) != DWORD(-1);
}

bool Thread::Wait(uint32_t milliseconds) {
    return handle_ && WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
}

bool Thread::ExitCode(uint32_t* code) const {
    DWORD c = 0;
    // STILL_ACTIVE is what the system reports for a thread that has not ended.
    if (!handle_ || !GetExitCodeThread(handle_, &c) || c == STILL_ACTIVE) return false;
    if (code) *code = c;
    return true;
}

bool IsWorkerThread() {
    uint32_t self = GetCurrentThreadId();
    LockGuard guard(WorkerLock());
    // A linear search under the lock, so the cost grows with the number of running workers.
    for (int32_t i = 0; i < Workers().Count(); i++)
        if (Workers()[i] == self) return true;
    return false;
}

} // namespace vd
