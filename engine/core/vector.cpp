// The non-template parts of Vector: growth rule, bounds message, stable sort,
// type names and the String order.
#include "core/vector.h"

#include <string.h>

#include "core/fatal.h"
#include "core/format.h"
#include "core/string.h"
#include "core/text.h"

namespace vd {
namespace detail {

// An empty vector reports max_index = -1. An insertion at count is valid, but a bad insertion
// index is still reported against count - 1.
void VectorIndexFatal(const char* typeName, int32_t index, int32_t count) {
    FatalError("Vector<%s>[%d]\r\nmax_index = %d", typeName, index, count - 1);
}

// Adds half again, with a floor of 6 slots, until the pointers would take more than 8192 bytes;
// from there it adds a flat 2048 slots. With 4-byte pointers, 0 gives 6, 100 gives 150, and 2000
// gives 4048 because 3000 slots would need 12000 bytes.
int32_t VectorGrowth(int32_t n) {
    int64_t m = int64_t(n) * 3 / 2;
    if (m < 6) m = 6;
    if (m * int64_t(sizeof(void*)) > 8192) m = int64_t(n) + 2048;
    if (m > 0x7FFFFFFF / int64_t(sizeof(void*))) ReportOutOfMemory(size_t(-1));
    return int32_t(m);
}

namespace {
void Merge(void** src, void** dst, int32_t lo, int32_t mid, int32_t hi, PointerCompare cmp,
           void* ctx) {
    int32_t a = lo, b = mid, k = lo;
    while (a < mid && b < hi)
        dst[k++] = cmp(src[b], src[a], ctx) < 0 ? src[b++] : src[a++];
    while (a < mid)
        dst[k++] = src[a++];
    while (b < hi)
        dst[k++] = src[b++];
}
} // namespace

// Merges runs of 1, 2, 4 and so on from the bottom up, swapping the two buffers after each pass.
// Five items take three passes, so the result ends in tmp and has to be copied back.
void SortPointers(void** items, int32_t n, PointerCompare cmp, void* ctx) {
    if (n < 2) return;
    void** tmp = static_cast<void**>(MustAlloc(nullptr, sizeof(void*) * size_t(n)));
    void** src = items;
    void** dst = tmp;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            // A lone tail run gets mid == hi == n and Merge simply copies it; dst must hold every
            // pointer before the swap.
            int32_t mid = lo + width < n ? lo + width : n;
            int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            Merge(src, dst, lo, mid, hi, cmp, ctx);
        }
        void** t = src;
        src = dst;
        dst = t;
    }
    if (src != items) memcpy(items, src, sizeof(void*) * size_t(n));
    FreeMemory(tmp);
}

// The result lives in one static buffer that the next call overwrites. For "T = vd::String]" the
// scan writes "vd", drops it at the "::" and returns "String", or "class String" when isClass is
// set.
const char* TypeNameFromSignature(const char* signature, bool isClass) {
    static char buf[256];
    const char* p = strstr(signature, "T = ");
    if (!p) return "?";
    p += 4;
    int32_t n = 0;
    if (isClass) n = FormatToBuffer(buf, sizeof buf, "class ");
    int32_t wordStart = n;
    for (; *p && *p != ']' && *p != ';' && n < int32_t(sizeof buf) - 1; p++) {
        if (p[0] == ':' && p[1] == ':') {
            // Drop the qualifier, "(anonymous namespace)" included.
            if (n > 0 && buf[n - 1] == ')') {
                while (n > 0 && buf[n - 1] != '(')
                    n--;
                if (n > 0) n--;
            } else {
                n = wordStart;
            }
            wordStart = n;
            p++;
            continue;
        }
        if (!IsIdentChar(uint8_t(*p), true)) wordStart = n + 1;
        buf[n++] = *p;
    }
    buf[n] = 0;
    return buf;
}

const char* ComposeTypeName(char* slot, int32_t cap, const char* prefix, const char* inner) {
    FormatToBuffer(slot, cap, "%s<%s>", prefix, inner);
    return slot;
}

} // namespace detail

namespace {
// Byte comparison over the shorter length plus its terminating zero.
int CompareBytes(const String& a, const String& b, bool noCase) {
    // Counting the zero puts a prefix first: "ab" against "abc" ends by comparing 0 with 'c'.
    int32_t n = (a.Length() < b.Length() ? a.Length() : b.Length()) + 1;
    const char* x = a.CStr();
    const char* y = b.CStr();
    for (int32_t i = 0; i < n; i++) {
        int cx = uint8_t(noCase ? ToLowerA(x[i]) : x[i]);
        int cy = uint8_t(noCase ? ToLowerA(y[i]) : y[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return 0;
}
} // namespace

void SortStrings(Vector<String>& v, bool descending) {
    v.Sort(
        [](const String& a, const String& b) {
            if (int r = CompareBytes(a, b, true)) return r;
            if (int r = CompareBytes(a, b, false)) return r;
            // Equal texts in different elements still get a definite order, which descending
            // reverses as well.
            return &a < &b ? -1 : (&a == &b ? 0 : 1);
        },
        descending);
}

} // namespace vd
