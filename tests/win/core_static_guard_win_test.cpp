// Function-local statics under the engine's own guard: one initialisation however
// many threads arrive at once, every thread sees the finished object, and an
// initialiser may use other statics.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

LONG g_initialisations = 0;
HANDLE g_start = nullptr;

struct Slow {
    int value = 0;
    Slow() {
        InterlockedIncrement(&g_initialisations);
        Sleep(50); // holds the other threads at the guard meanwhile
        value = 42;
    }
};

int ReadSlow() {
    static Slow slow;
    return slow.value;
}

DWORD WINAPI Racer(void* out) {
    WaitForSingleObject(g_start, INFINITE);
    *static_cast<int*>(out) = ReadSlow();
    return 0;
}

int Inner() {
    static int inner = GetCurrentThreadId() ? 5 : 0; // dynamic: guarded too
    return inner;
}

int Outer() {
    static int outer = Inner() + 1; // another static inside an initialiser
    return outer;
}

} // namespace

TEST(CoreStaticGuard, OneInitialisationForRacingThreads) {
    constexpr int kThreads = 8;
    g_start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_start, nullptr);
    int seen[kThreads] = {};
    HANDLE threads[kThreads];
    for (int i = 0; i < kThreads; i++) {
        threads[i] = CreateThread(nullptr, 0, Racer, &seen[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    SetEvent(g_start);
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);
    CloseHandle(g_start);
    EXPECT_EQ(g_initialisations, 1);
    for (int v : seen)
        EXPECT_EQ(v, 42);
    EXPECT_EQ(ReadSlow(), 42);
    EXPECT_EQ(g_initialisations, 1);
}

TEST(CoreStaticGuard, InitialiserMayUseAnotherStatic) {
    EXPECT_EQ(Outer(), 6);
    EXPECT_EQ(Outer(), 6);
}
