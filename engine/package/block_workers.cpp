/*
 * Runs numbered jobs on a set of threads and lets the caller wait for each by number. Submit
 * queues an index under lock_ and releases work_; a worker in Run takes the oldest index, calls
 * the job under a guard and releases that index's done_ semaphore, which Wait consumes. That
 * semaphore holds one release at most, so an index must be waited for before it is submitted
 * again.
 */
#include "package/block_workers.h"

#include <new>

#include "core/process_guard.h"

namespace vd {

bool BlockWorkers::Start(int32_t threads, int32_t slots, Job job, void* context) {
    if (started_ || threads <= 0 || slots <= 0 || !job) return false;
    job_ = job;
    context_ = context;
    slots_ = slots;
    stopping_ = false;
    // Room for one release per slot plus the one per thread that Stop adds.
    work_ = new (std::nothrow) Semaphore(0, slots + threads);
    done_ = new (std::nothrow) Semaphore*[size_t(slots)]();
    faulted_ = new (std::nothrow) bool[size_t(slots)]();
    threads_ = new (std::nothrow) Thread[size_t(threads)];
    bool ready = work_ && work_->IsValid() && done_ && faulted_ && threads_;
    for (int32_t i = 0; ready && i < slots; i++) {
        done_[i] = new (std::nothrow) Semaphore(0, 1);
        ready = done_[i] && done_[i]->IsValid();
    }
    for (int32_t i = 0; ready && i < threads; i++) {
        // Fewer threads than asked for are enough; started_ records how many Stop has to wake and
        // join.
        if (!threads_[i].Start(&BlockWorkers::Run, this)) break;
        started_++;
    }
    if (started_ == 0) {
        Stop();
        return false;
    }
    return true;
}

void BlockWorkers::Submit(int32_t index) {
    {
        LockGuard guard(lock_);
        pending_.Append(index);
    }
    work_->Release();
}

void BlockWorkers::Wait(int32_t index) {
    done_[index]->Wait(kWaitForever);
}

unsigned BlockWorkers::Run(void* p) {
    BlockWorkers* self = static_cast<BlockWorkers*>(p);
    for (;;) {
        self->work_->Wait(kWaitForever);
        int32_t index;
        {
            LockGuard guard(self->lock_);
            // Stopping is tested first, so jobs still queued are dropped while running ones
            // finish.
            if (self->stopping_ || self->pending_.IsEmpty()) return 0;
            index = self->pending_[0];
            self->pending_.Remove(0);
        }
        // A fault in the job ends the job, not the process: its waiter learns of it.
        struct Call {
            BlockWorkers* self;
            int32_t index;
        } call{self, index};
        // Stored before done_ is released, so the waiter reads a settled value.
        self->faulted_[index] = !GuardedCall(
            [](void* c) {
                Call* k = static_cast<Call*>(c);
                k->self->job_(k->self->context_, k->index);
            },
            &call);
        self->done_[index]->Release();
    }
}

void BlockWorkers::Stop() {
    if (started_) {
        {
            LockGuard guard(lock_);
            stopping_ = true;
        }
        work_->Release(started_);
        for (int32_t i = 0; i < started_; i++)
            threads_[i].Wait(kWaitForever);
    }
    started_ = 0;
    delete[] threads_;
    threads_ = nullptr;
    if (done_) {
        for (int32_t i = 0; i < slots_; i++)
            delete done_[i];
        delete[] done_;
        done_ = nullptr;
    }
    delete[] faulted_;
    faulted_ = nullptr;
    delete work_;
    work_ = nullptr;
    pending_.Clear();
    slots_ = 0;
}

} // namespace vd
