// The fatal path (stderr on the host) and the allocation policy with its
// out-of-memory report. Process-wide state is changed only in death-test
// children, so the tests stay independent.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/string.h"

using testing::ExitedWithCode;

namespace {

// A positive number makes that many calls fail, a negative one makes all of them fail, and 0 lets
// requests through to the real realloc.
int g_failuresLeft = 0;
void* FailingRealloc(void* p, size_t n) {
    if (g_failuresLeft != 0) {
        if (g_failuresLeft > 0) g_failuresLeft--;
        return nullptr;
    }
    return realloc(p, n);
}

// Deriving from CacheHolder is enough to be asked for memory: the tests below create these objects
// and never register them by hand.
class CountingCache : public vd::CacheHolder {
  public:
    explicit CountingCache(int gives) : gives_(gives) {}
    bool ReleaseMemory() override {
        asked++;
        // Answers yes as often as the constructor was told and no from then on; the call is
        // counted in both cases.
        return gives_-- > 0;
    }
    int asked = 0;

  private:
    int gives_;
};

} // namespace

// Each statement runs in a child process, because a fatal error ends the process with code 1. The
// pattern is matched against the child's stderr, where the default handler adds the final newline.
TEST(CoreFatalDeathTest, MessagesReachTheHandler) {
    EXPECT_EXIT(vd::FatalError("Broken: %d%s", 5, "!"), ExitedWithCode(1), "^Broken: 5!\n$");
    // The text is not a format here: percent signs must come through as they are, since no
    // arguments exist to match them.
    EXPECT_EXIT(vd::FatalText("100% literal %s"), ExitedWithCode(1), "^100% literal %s\n$");
    // Only the name after the last backslash is reported, not the build directory.
    EXPECT_EXIT(vd::InternalFatalError("C:\\src\\core\\file.cpp", 42), ExitedWithCode(1),
                "^Internal Fatal Error\r\nModule: file\\.cpp\r\nLine: 42\n$");
    // The line is matched as any number, so the test may move within its file.
    EXPECT_EXIT(VD_CHECK(1 + 1 == 3), ExitedWithCode(1),
                "Module: core_fatal_test\\.cpp\r\nLine: [0-9]+");
    EXPECT_EXIT(vd::FatalErrorW(u"caf\u00e9 %d", 1), ExitedWithCode(1), "^caf\xc3\xa9 1\n$");
}

// With no wide handler the text is converted to code page 1252 and given to the narrow one: the
// accented letter becomes E9, the euro sign 80, and the Chinese character, which has no place
// there, a question mark.
TEST(CoreFatalDeathTest, WideTextWithoutWideHandlerGoesThroughTheAnsiCodePage) {
    EXPECT_EXIT(
        {
            vd::SetFatalHandlerW(nullptr);
            vd::FatalErrorW(u"%s \u4e2d", u"\u00e9\u20ac");
        },
        ExitedWithCode(1), "^\xe9\x80 \\?\n$");
}

TEST(CoreFatalDeathTest, OnlyTheFirstFatalErrorIsShown) {
    EXPECT_EXIT(
        {
            vd::SetFatalHandler([](const char* text) {
                // Shows the text first and then fails again from inside the handler. The second
                // error must neither be printed nor recurse, and the process still has to end with
                // code 1.
                vd::ShowDefaultFatal(text);
                vd::FatalText("second"); // e.g. another thread, or the handler failing
            });
            vd::FatalText("first");
        },
        ExitedWithCode(1), "^first\n$");
    // Returning from the handler does not resume the program: the exit follows anyway, here with
    // nothing printed.
    EXPECT_EXIT(
        {
            vd::SetFatalHandler([](const char*) {}); // a handler that returns
            vd::FatalText("x");
        },
        ExitedWithCode(1), "^$");
}

TEST(CoreAlloc, OutOfMemoryReportText) {
    uint32_t stack[vd::kOutOfMemoryStackWords];
    for (int i = 0; i < vd::kOutOfMemoryStackWords; i++)
        stack[i] = 0xA0000000u + uint32_t(i);
    char text[2048];
    int n = vd::FormatOutOfMemoryReport(text, sizeof text, 1234, stack);
    std::string want = "Out Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\n"
                       "Requested size = 1234 (0x000004D2)\r\n\r\nStack contents:";
    // Words are printed eight to a row. A row starts with a carriage return alone, without a line
    // feed, and the other words are preceded by a space.
    for (int i = 0; i < vd::kOutOfMemoryStackWords; i++) {
        char word[16];
        snprintf(word, sizeof word, "%c%08X", i % 8 == 0 ? '\r' : ' ', 0xA0000000u + i);
        want += word;
    }
    EXPECT_EQ(std::string(text), want);
    EXPECT_EQ(n, int(want.size()));
    // A small buffer is cut, never overrun.
    char small[40];
    small[39] = 'X';
    // The return value is what was really written, 38 characters plus the terminator in 39 bytes,
    // not the length of the full report. The byte after them is the sentinel.
    EXPECT_EQ(vd::FormatOutOfMemoryReport(small, 39, 1, stack), 38);
    EXPECT_EQ(small[39], 'X');
}

TEST(CoreAllocDeathTest, ExhaustedMemoryEndsWithTheReport) {
    // The pattern counts the dump: two fixed words and six more in the first row, then nine rows
    // of eight, 80 words in all.
    const char* report =
        "^Out Of Memory\\.\r\nAdvice: Make sure the hard drive is not full\\.\r\n"
        "Requested size = 140 \\(0x0000008C\\)\r\n\r\nStack contents:"
        "\r55667788 11223344( [0-9A-F]{8}){6}(\r[0-9A-F]{8}( [0-9A-F]{8}){7}){9}\n$";
    // Each allocation fails and no cache exists to give memory back, so the first request leads
    // straight to the report. The string asks for 140 bytes because it adds 40 to its length.
    EXPECT_EXIT(
        {
            g_failuresLeft = -1;
            vd::SetReallocForTesting(FailingRealloc);
            vd::String s;
            s.SetLength(100); // 100 + 40 bytes
        },
        ExitedWithCode(1), report);
    EXPECT_EXIT(
        {
            g_failuresLeft = -1;
            vd::SetReallocForTesting(FailingRealloc);
            vd::SetOutOfMemoryAdvice("Close other programs.");
            vd::MustAlloc(nullptr, 140);
        },
        ExitedWithCode(1), "Advice: Close other programs\\.\r\nRequested size = 140 ");
}

TEST(CoreAllocDeathTest, CachesAreAskedBeforeGivingUp) {
    // Checks are gathered in ok and returned as the exit code, since a failed expectation inside
    // the child would not reach the parent. The cache can give three times: two releases answer
    // the first request, the third answers the next one, and the fourth question gets a no, which
    // ends the retries with null.
    EXPECT_EXIT(
        {
            vd::SetReallocForTesting(FailingRealloc);
            CountingCache cache(3);
            bool ok = true;
            // Two failures, each answered by a release: the third attempt succeeds.
            g_failuresLeft = 2;
            void* p = vd::MayAlloc(nullptr, 16);
            ok &= p != nullptr && cache.asked == 2 && vd::MemoryRanShort();
            free(p);
            // Releases run out: null after asking once more.
            g_failuresLeft = -1;
            ok &= vd::MayAlloc(nullptr, 16) == nullptr && cache.asked == 4;
            // The must-succeed form retries while a cache gives memory back.
            CountingCache generous(1000);
            g_failuresLeft = 5;
            p = vd::MustAlloc(nullptr, 16);
            ok &= p != nullptr && generous.asked == 5;
            free(p);
            _exit(ok ? 0 : 3);
        },
        ExitedWithCode(0), "");
}

TEST(CoreAllocDeathTest, RegistryAndRequestLimits) {
    // The registry has room for 50 caches; the ten created later are never asked, but can still be
    // destroyed normally. The release made here counts towards the limit too, so the loop starts
    // at 1 and the call after it is the first one refused. The huge number of gives ensures that
    // the refusal comes from the limit and not from the cache.
    EXPECT_EXIT(
        {
            bool ok = true;
            {
                CountingCache* many[60];
                for (auto*& c : many)
                    c = new CountingCache(0);
                vd::RequestMemoryRelease();
                for (int i = 0; i < 60; i++)
                    ok &= many[i]->asked == (i < 50 ? 1 : 0);
                for (auto* c : many)
                    delete c;
            }
            CountingCache cache(1 << 30);
            for (int i = 1; i < vd::kMaxReleaseRequests; i++)
                vd::RequestMemoryRelease();
            ok &= cache.asked == vd::kMaxReleaseRequests - 1;
            ok &= !vd::RequestMemoryRelease() && cache.asked == vd::kMaxReleaseRequests - 1;
            ok &= vd::MemoryRanShort();
            _exit(ok ? 0 : 3);
        },
        ExitedWithCode(0), "");
}
