// Vector growth and edits, the bounds message, and the hash List.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hashlist.h"
#include "core/string.h"
#include "core/vector.h"

using vd::String;
using vd::Vector;

namespace core_test {
// Serves two tests: y records the insertion order for the stability check, and the bounds message
// must name the type without its namespace, and as a class although it is a struct.
struct Point {
    int x = 0, y = 0;
};
} // namespace core_test

namespace {

// Puts a comma after each element, the last included, so that empty strings stay visible: two
// empty ones at the end read as ",,".
std::string Join(Vector<String>& v) {
    std::string out;
    for (String& s : v.Elements())
        out += std::string(s.CStr()) + ",";
    return out;
}

Vector<String> Strings(std::initializer_list<const char*> items) {
    Vector<String> v;
    for (const char* s : items)
        v.Append(String(s));
    return v;
}

} // namespace

TEST(CoreVector, GrowthRule) {
    // 3n/2, at least 6, and n + 2048 once the pointers would pass 8192 bytes.
    std::vector<int32_t> want = {6, 9, 13, 19, 28, 42, 63, 94, 141, 211, 316, 474, 711};
    // The switch from factor to fixed step depends on the pointer size. After 711 the factor would
    // give 1066 slots, which is 8528 bytes with 8-byte pointers, so 2048 is added instead. With
    // 4-byte pointers 1599 slots still fit in 6396 bytes, and the step comes only after that.
    if (sizeof(void*) == 8)
        want.insert(want.end(), {711 + 2048, 2759 + 2048});
    else
        want.insert(want.end(), {1066, 1599, 1599 + 2048, 3647 + 2048});
    Vector<int> v;
    std::vector<int32_t> seen;
    // Runs until as many different capacities have been seen as are expected, so the number of
    // appends follows from the growth rule itself.
    while (int32_t(seen.size()) < int32_t(want.size())) {
        v.Append(int(v.Count()));
        if (seen.empty() || seen.back() != v.SlotCapacity()) seen.push_back(v.SlotCapacity());
    }
    EXPECT_EQ(seen, want);
    for (int i = 0; i < v.Count(); i++)
        ASSERT_EQ(v[i], i);
}

// The vector keeps pointers to its elements, so growth moves the pointers and not the objects.
// Code that holds the reference returned by Append relies on this.
TEST(CoreVector, ElementsStayPutWhileTheArrayGrows) {
    Vector<String> v;
    String& first = v.Append(String("first"));
    // Odd rounds insert in front and even rounds at the end, 500 of each, which puts the first
    // string at index 500.
    for (int i = 0; i < 1000; i++)
        v.Insert(i % 2 ? 0 : v.Count(), String("x"));
    EXPECT_EQ(&first, &v[500]);
    EXPECT_TRUE(first.Equals("first"));
}

TEST(CoreVector, FrontInsertionUsesTheFrontGap) {
    Vector<int> v;
    for (int i = 0; i < 100; i++)
        v.Insert(0, i);
    EXPECT_GT(v.FrontGap(), 0); // growth for a front insertion leaves room in front
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(v[i], 99 - i);
    int gap = v.FrontGap();
    v.Remove(0);
    EXPECT_EQ(v.FrontGap(), gap + 1); // removal at the front just moves the start
    EXPECT_EQ(v[0], 98);
    Vector<int> copy(v);
    EXPECT_EQ(copy.Count(), 99);
    // A copy does not take over the source's slots: it gets 3n/2 of its own, 148 for 99 elements,
    // and half of the 49 spare ones, 24, lie in front.
    EXPECT_EQ(copy.SlotCapacity(), 99 + 49);
    EXPECT_EQ(copy.FrontGap(), 24);
    EXPECT_EQ(copy[98], 0);
}

TEST(CoreVector, Edits) {
    Vector<String> v = Strings({"a", "b", "c", "d", "e"});
    // The second argument is the index the element has afterwards, counted without its old place:
    // "a" ends at index 3, behind "d".
    v.Move(0, 3);
    EXPECT_EQ(Join(v), "b,c,d,a,e,");
    v.Move(4, 0);
    EXPECT_EQ(Join(v), "e,b,c,d,a,");
    // A positive count turns the list to the left, so the first two elements go to the end; a
    // negative count turns it back to the right.
    v.Rotate(2);
    EXPECT_EQ(Join(v), "c,d,a,e,b,");
    v.Rotate(-1);
    EXPECT_EQ(Join(v), "b,c,d,a,e,");
    // Detach closes the gap but does not destroy the element. Ownership passes to the caller,
    // hence the delete below.
    String* d = v.Detach(2);
    EXPECT_TRUE(d->Equals("d"));
    delete d;
    v.InsertNew(1).Assign("new");
    EXPECT_EQ(Join(v), "b,new,c,a,e,");
    // Growing the count adds default elements, here two empty strings; shrinking it drops elements
    // from the end.
    v.SetCount(7);
    EXPECT_EQ(Join(v), "b,new,c,a,e,,,");
    v.SetCount(2);
    EXPECT_EQ(Join(v), "b,new,");
    EXPECT_EQ(v.TryGet(2), nullptr);
    v.Clear();
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.SlotCapacity(), 0);
}

TEST(CoreVector, SortIsStableAndStringOrderIsCaseInsensitiveFirst) {
    Vector<core_test::Point> pts;
    // x repeats every three elements while y keeps rising, so among equal x a falling y would
    // reveal an unstable sort.
    for (int i = 0; i < 20; i++)
        pts.Append({i % 3, i});
    pts.Sort([](const core_test::Point& a, const core_test::Point& b) { return a.x - b.x; });
    for (int i = 1; i < 20; i++) {
        ASSERT_LE(pts[i - 1].x, pts[i].x);
        if (pts[i - 1].x == pts[i].x) ASSERT_LT(pts[i - 1].y, pts[i].y);
    }
    Vector<String> v = Strings({"beta", "Alpha", "alpha", "ALPHA", "al", "Beta", ""});
    vd::SortStrings(v);
    // Letters are compared without case first, which keeps the three spellings of alpha together.
    // Only a tie is broken by case, with capitals in front.
    EXPECT_EQ(Join(v), ",al,ALPHA,Alpha,alpha,Beta,beta,");
    vd::SortStrings(v, true);
    EXPECT_EQ(Join(v), "beta,Beta,alpha,Alpha,ALPHA,al,,");
}

// max_index is the count less one, so an empty vector reports -1. Insert accepts an index equal to
// the count, which is why the failing insertion into an empty vector uses 2.
TEST(CoreVectorDeathTest, IndexOutsideNamesTheElementType) {
    Vector<String> v = Strings({"a", "b", "c"});
    EXPECT_EXIT(v[3], testing::ExitedWithCode(1),
                "^Vector<class String>\\[3\\]\r\nmax_index = 2\n$");
    Vector<int> ints;
    EXPECT_EXIT(ints.Remove(0), testing::ExitedWithCode(1),
                "^Vector<int>\\[0\\]\r\nmax_index = -1");
    EXPECT_EXIT(ints.Insert(2, 5), testing::ExitedWithCode(1), "Vector<int>\\[2\\]");
    Vector<vd::Array<String>> rows;
    EXPECT_EXIT(rows[-1], testing::ExitedWithCode(1), "^Vector<class Array<class String>>\\[-1\\]");
    Vector<core_test::Point> pts;
    EXPECT_EXIT(pts.At(0), testing::ExitedWithCode(1), "^Vector<class Point>\\[0\\]");
}

using StringMap = vd::List<vd::Bucket<String, String>>;

TEST(CoreHashList, SizingAndInsertionOrder) {
    StringMap map(10);
    // The slot count is 1.25 times the requested entries plus one, cut to a whole number: 11 *
    // 1.25 = 13.75 gives 13. The other slot counts in these tests follow the same formula.
    EXPECT_EQ(map.SlotCount(), 13);
    const char* keys[] = {"zeta", "alpha", "mu", "beta", "omega", "pi", "a", "A"};
    for (const char* k : keys)
        map.Set(String(k), String(k).Sub(0, 1));
    EXPECT_EQ(map.Count(), 8);
    std::vector<std::string> order;
    for (auto& e : map)
        order.push_back(e.key.CStr());
    EXPECT_EQ(order, std::vector<std::string>(std::begin(keys), std::end(keys)));
    // Replacing keeps the place; keys are case-sensitive.
    map.Set(String("mu"), String("M"));
    EXPECT_EQ(map.Count(), 8);
    EXPECT_TRUE(map.FindValue(String("mu"))->Equals("M"));
    EXPECT_TRUE(map.FindValue(String("A"))->Equals("A"));
    EXPECT_EQ(map.FindValue(String("MU")), nullptr);
    EXPECT_TRUE(map.Remove(String("mu")));
    EXPECT_FALSE(map.Remove(String("mu")));
    order.clear();
    for (auto& e : map)
        order.push_back(e.key.CStr());
    EXPECT_EQ(order, (std::vector<std::string>{"zeta", "alpha", "beta", "omega", "pi", "a", "A"}));
    EXPECT_EQ(map.SlotCount(), 13); // never resized by insertion
}

// A table is rebuilt when it holds at least four entries per slot, or when a larger one has at
// least sixteen slots per entry. The new size is planned for no fewer than 16 entries, so an
// emptied table keeps some slots.
TEST(CoreHashList, RebalanceRule) {
    struct Case {
        int32_t built, entries, slotsAfter;
    } cases[] = {
        {10, 51, 13},   // 51 < 4 * 13: kept
        {10, 52, 105},  // rebuilt for trunc(52 * 1.6) = 83 entries
        {10, 0, 13},    // small table, few entries: kept
        {400, 0, 21},   // 501 slots nearly empty: rebuilt for 16
        {400, 32, 501}, // 16 * 32 > 501: kept
        {400, 31, 62},  // rebuilt for trunc(31 * 1.6) = 49 entries
    };
    for (auto& c : cases) {
        vd::List<vd::Bucket<int, int>> map(c.built);
        // Keys lie far apart while the values count up, so the walk below can check the insertion
        // order by value alone.
        for (int i = 0; i < c.entries; i++)
            map.Set(i * 7919, i);
        map.Rebalance();
        EXPECT_EQ(map.SlotCount(), c.slotsAfter) << c.built << "/" << c.entries;
        int i = 0;
        for (auto& e : map)
            ASSERT_EQ(e.value, i++); // order survives the rebuild
        for (int k = 0; k < c.entries; k++)
            ASSERT_EQ(*map.FindValue(k * 7919), k);
    }
}

TEST(CoreHashList, CacheOperationsAndSorting) {
    vd::List<vd::Bucket<int, String>> cache;
    EXPECT_EQ(cache.SlotCount(), 0);
    // A lookup has to cope with a table that has no slots yet.
    EXPECT_EQ(cache.Find(3), nullptr);
    EXPECT_TRUE(cache.EnsureSlots(50));
    EXPECT_EQ(cache.SlotCount(), 63);
    // False means that slots already exist; asking for fewer does not shrink the table.
    EXPECT_FALSE(cache.EnsureSlots(5));
    // 252 entries are exactly four per slot. Grow acts only above its factor, whereas Rebalance
    // already rebuilds at that point. The keys are negative, which the hash still has to map to a
    // valid slot.
    for (int i = 0; i < 252; i++)
        cache.Set(-i, String("v"));
    cache.Grow(4, 2.5); // 252 is not above 4 * 63
    EXPECT_EQ(cache.SlotCount(), 63);
    cache.Set(-252, String("v"));
    cache.Grow(4, 2.5); // rebuilt for ceil(253 * 2.5) = 633 entries
    EXPECT_EQ(cache.SlotCount(), int32_t(634 * 1.25));
    EXPECT_NE(cache.Find(-100), nullptr);
    // Sorting changes the order of the walk only; the lookup below must still find its entry by
    // hash.
    cache.Sort([](const auto& a, const auto& b) { return a.key - b.key; });
    EXPECT_EQ(cache.First()->key, -252);
    EXPECT_EQ(cache.Last()->key, 0);
    EXPECT_NE(cache.Find(-17), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.First(), nullptr);
    // A table built without slots gets one on the first insertion.
    vd::List<vd::Bucket<const char*, int>> byPointer;
    const char* key = "k";
    byPointer.Set(key, 1);
    EXPECT_EQ(byPointer.SlotCount(), 1);
    EXPECT_EQ(*byPointer.FindValue(key), 1);
}
