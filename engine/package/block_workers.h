#pragma once
// Worker threads that decode stored blocks ahead of the file loop: the caller
// hands over numbered jobs and waits for each in turn; the work itself is a
// function of the caller's.

#include <stdint.h>

#include "core/threads.h"
#include "core/vector.h"

namespace vd {

class BlockWorkers {
  public:
    using Job = void (*)(void* context, int32_t index);

    BlockWorkers() = default;
    ~BlockWorkers() { Stop(); }
    BlockWorkers(const BlockWorkers&) = delete;
    BlockWorkers& operator=(const BlockWorkers&) = delete;

    // Starts up to `threads` workers for jobs 0 .. slots-1. False when none
    // started; the caller then does the work itself.
    bool Start(int32_t threads, int32_t slots, Job job, void* context);
    bool Running() const { return started_ > 0; }
    // Runs job `index` on a worker. The job must not be pending already.
    void Submit(int32_t index);
    // Until job `index`, submitted earlier, has finished.
    void Wait(int32_t index);
    // Whether job `index`, once waited for, ended in a structured exception (an
    // access violation, say) instead of returning: the worker's own guard ended it.
    bool Faulted(int32_t index) const { return faulted_[index]; }
    // Lets running jobs finish and ends the workers.
    void Stop();

  private:
    static unsigned Run(void* self);

    Job job_ = nullptr;
    void* context_ = nullptr;
    Lock lock_;
    Semaphore* work_ = nullptr;  // counts submitted jobs not yet taken
    Semaphore** done_ = nullptr; // one per job index
    bool* faulted_ = nullptr;    // one per job index
    Vector<int32_t> pending_;    // submitted, in order
    Thread* threads_ = nullptr;
    int32_t started_ = 0;
    int32_t slots_ = 0;
    bool stopping_ = false;
};

} // namespace vd
