// Locks, semaphores and worker threads, and the Windows allocation hooks.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include "core/alloc.h"
#include "core/threads.h"

namespace {

// Exercises the locks and threads by letting a worker record what it sees while the test thread
// holds or frees the lock. The worker writes plain fields of a Shared on the test's stack, so the
// test must wait for the thread before it reads them or lets the object go. The allocation tests
// need no worker; one swaps in a counting realloc.
struct Shared {
    vd::Lock lock;
    vd::Semaphore ready{0, 1};
    // The starting values are the opposite of what the first test expects, so a worker that never
    // ran would be noticed.
    bool tryResult = true;
    bool sawWorker = false;
    int priority = 0;
};

unsigned TryFromWorker(void* p) {
    Shared* s = static_cast<Shared*>(p);
    s->tryResult = s->lock.TryEnter();
    if (s->tryResult) s->lock.Leave();
    s->sawWorker = vd::IsWorkerThread();
    s->priority = GetThreadPriority(GetCurrentThread());
    return 7;
}

int g_reallocCalls = 0;
void* CountingRealloc(void* p, size_t n) {
    g_reallocCalls++;
    return realloc(p, n);
}

} // namespace

TEST(CoreThreads, LockBlocksOtherThreadsAndWorkersAreKnown) {
    Shared s;
    s.lock.Enter();
    vd::Thread t;
    ASSERT_TRUE(t.Start(TryFromWorker, &s, vd::kPriorityBelowNormal));
    ASSERT_TRUE(t.Wait());
    // Released only after the worker has ended; any earlier and its TryEnter could succeed.
    s.lock.Leave();
    EXPECT_FALSE(s.tryResult); // held by this thread
    EXPECT_TRUE(s.sawWorker);
    EXPECT_EQ(s.priority, THREAD_PRIORITY_BELOW_NORMAL);
    uint32_t code = 0;
    EXPECT_TRUE(t.ExitCode(&code));
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(vd::IsWorkerThread());

    vd::Thread again;
    ASSERT_TRUE(again.Start(TryFromWorker, &s));
    ASSERT_TRUE(again.Wait());
    EXPECT_TRUE(s.tryResult);
    EXPECT_EQ(s.priority, THREAD_PRIORITY_NORMAL);
    EXPECT_FALSE(again.Start(TryFromWorker, &s)); // one thread per object
}

TEST(CoreThreads, SuspendedStartWaitsForResume) {
    Shared s;
    vd::Thread t;
    ASSERT_TRUE(t.Start(TryFromWorker, &s, vd::kPriorityNormal, true));
    // A wait of 0 returns at once, and fails because the suspended worker cannot have ended.
    EXPECT_FALSE(t.Wait(0));
    EXPECT_FALSE(t.ExitCode(nullptr));
    ASSERT_TRUE(t.Resume());
    EXPECT_TRUE(t.Wait());
    EXPECT_TRUE(s.sawWorker);
}

TEST(CoreThreads, Semaphore) {
    vd::Semaphore sem(0, 2);
    ASSERT_TRUE(sem.IsValid());
    EXPECT_FALSE(sem.Wait(0));
    EXPECT_TRUE(sem.Release(2));
    // The count is already 2 of 2. The refused release adds nothing, so exactly two of the waits
    // below succeed.
    EXPECT_FALSE(sem.Release(1)); // beyond the maximum
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_FALSE(sem.Wait(0));
}

TEST(CoreAllocWin, OperatorNewUsesTheAllocationPolicy) {
    vd::SetReallocForTesting(CountingRealloc);
    g_reallocCalls = 0;
    int* p = new int(5);
    // Taken out before the expectation, so that allocations made by the test framework are not
    // counted.
    vd::SetReallocForTesting(nullptr);
    EXPECT_EQ(g_reallocCalls, 1);
    delete p;
}

TEST(CoreAllocWin, StackWordsStartWithTheMarkers) {
    uint32_t words[vd::kOutOfMemoryStackWords] = {};
    vd::CaptureStackWords(words);
    EXPECT_EQ(words[0], 0x55667788u);
    EXPECT_EQ(words[1], 0x11223344u);
}
