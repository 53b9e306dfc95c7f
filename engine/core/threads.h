#pragma once
// Locks and worker threads (Windows). A Lock is a critical section; TryEnter
// uses TryEnterCriticalSection when the system has it and fails otherwise.
#include <stdint.h>

namespace vd {

class Lock {
  public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void Enter();
    bool TryEnter();
    void Leave();

  private:
    alignas(8) unsigned char section_[48]; // a CRITICAL_SECTION
};

class LockGuard {
  public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockGuard() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

  private:
    Lock& lock_;
};

class Semaphore {
  public:
    Semaphore(int32_t initial, int32_t maximum);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    bool IsValid() const { return handle_ != nullptr; }
    bool Release(int32_t count = 1);
    // True when signalled within the time (kWaitForever waits without limit).
    bool Wait(uint32_t milliseconds);

  private:
    void* handle_ = nullptr;
};

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Priorities: 0 idle, 1 lowest, 2 below normal, 3 normal, 4 above normal,
// 5 highest, 6 time-critical.
enum ThreadPriority : int {
    kPriorityIdle = 0,
    kPriorityLowest,
    kPriorityBelowNormal,
    kPriorityNormal,
    kPriorityAboveNormal,
    kPriorityHighest,
    kPriorityTimeCritical,
};

using ThreadProc = unsigned (*)(void* arg);

// A worker thread started through the C library; its id is in the worker set
// while it runs. Destroying the object closes the handle without waiting.
class Thread {
  public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start(ThreadProc proc, void* arg, int priority = kPriorityNormal, bool suspended = false);
    bool Resume();
    // True when the thread ended within the time.
    bool Wait(uint32_t milliseconds = kWaitForever);
    bool IsStarted() const { return handle_ != nullptr; }
    uint32_t Id() const { return id_; }
    // The thread's exit code once it ended.
    bool ExitCode(uint32_t* code) const;

  private:
    void* handle_ = nullptr;
    uint32_t id_ = 0;
};

// Whether the calling thread was started through Thread::Start and still runs.
bool IsWorkerThread();

} // namespace vd
