#pragma once
// List<Bucket<K,V>>: a hash table whose entries are chained twice, in the list
// of their slot and in one list that keeps insertion order. It never resizes on
// insertion, only on Rebalance/Grow/EnsureSlots. Not thread-safe.
//
// Sizing: a table for n expected entries has trunc((n + 1) * 1.25) slots.
// A key's slot is its hash modulo the slot count, both unsigned. String keys
// compare by exact bytes; integer and pointer keys hash to their own value.
#include <stdint.h>

#include <type_traits>
#include <utility>

#include "core/alloc.h"
#include "core/string.h"
#include "core/vector.h"

namespace vd {

template <class K, class Enable = void> struct KeyTraits;
template <class K>
struct KeyTraits<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
    static uint32_t Hash(K k) { return uint32_t(k); }
    static bool Equal(K a, K b) { return a == b; }
};
template <class K> struct KeyTraits<K*> {
    static uint32_t Hash(K* k) { return uint32_t(uintptr_t(k)); }
    static bool Equal(K* a, K* b) { return a == b; }
};
template <> struct KeyTraits<String> {
    static uint32_t Hash(const String& k) { return k.Hash(); }
    static bool Equal(const String& a, const String& b) { return a == b; }
};

namespace detail {
// Slot count for an expected number of entries (rule above); at least 1.
int32_t HashSlotsFor(int32_t expected);
// Whether Rebalance() leaves a table of this shape alone.
bool HashTableBalanced(int32_t count, int32_t slots);
} // namespace detail

template <class K, class V> struct Bucket {
    K key;
    V value;
    Bucket* slotNext = nullptr; // next entry in the same slot
    int32_t slot = -1;          // the slot whose list holds this entry
    Bucket* prev = nullptr;     // insertion order
    Bucket* next = nullptr;
};

template <class B> class List;

template <class K, class V> class List<Bucket<K, V>> {
  public:
    using Entry = Bucket<K, V>;
    using Traits = KeyTraits<K>;

    // No slots until the first Set, EnsureSlots or Rebalance.
    List() = default;
    explicit List(int32_t expected) { AllocSlots(detail::HashSlotsFor(expected)); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() {
        Clear();
        FreeMemory(slots_);
    }

    int32_t Count() const { return count_; }
    int32_t SlotCount() const { return slotCount_; }
    Entry* First() const { return first_; }
    Entry* Last() const { return last_; }

    Entry* Find(const K& key) const {
        if (slotCount_ == 0) return nullptr;
        for (Entry* e = slots_[SlotOf(key)]; e; e = e->slotNext)
            if (Traits::Equal(e->key, key)) return e;
        return nullptr;
    }
    V* FindValue(const K& key) const {
        Entry* e = Find(key);
        return e ? &e->value : nullptr;
    }
    // Adds the key, or replaces the value of an existing one.
    Entry& Set(const K& key, V value) {
        if (Entry* e = Find(key)) {
            e->value = std::move(value);
            return *e;
        }
        if (slotCount_ == 0) AllocSlots(detail::HashSlotsFor(0));
        Entry* e = new Entry{key, std::move(value)};
        Link(e);
        return *e;
    }
    bool Remove(const K& key) {
        Entry* e = Find(key);
        if (!e) return false;
        Remove(e);
        return true;
    }
    void Remove(Entry* e) {
        Unlink(e);
        delete e;
    }
    // Entries go; the slot table stays.
    void Clear() {
        for (Entry* e = first_; e;) {
            Entry* n = e->next;
            delete e;
            e = n;
        }
        for (int32_t i = 0; i < slotCount_; i++)
            slots_[i] = nullptr;
        first_ = last_ = nullptr;
        count_ = 0;
    }

    // Keeps the table unless it is badly over- or under-loaded; then rebuilds
    // it for max(16, count * 1.6) entries.
    void Rebalance() {
        if (slotCount_ > 0 && detail::HashTableBalanced(count_, slotCount_)) return;
        int32_t want = int32_t(double(count_) * 1.6);
        Rebuild(want < 16 ? 16 : want);
    }
    // Rebuilds for an expected number of entries, keeping insertion order.
    void Rebuild(int32_t expected) {
        FreeMemory(slots_);
        slots_ = nullptr;
        AllocSlots(detail::HashSlotsFor(expected));
        for (Entry* e = first_; e; e = e->next)
            PutInSlot(e);
    }
    // Gives a table without slots a slot table; true when it had none.
    bool EnsureSlots(int32_t expected) {
        if (slotCount_ > 0) return false;
        AllocSlots(detail::HashSlotsFor(expected));
        return true;
    }
    // For caches: rebuild for ceil(count * growth) entries once count > load * slots.
    void Grow(double load, double growth) {
        if (double(count_) <= load * double(slotCount_)) return;
        double want = double(count_) * growth;
        int32_t n = int32_t(want);
        if (double(n) < want) n++;
        Rebuild(n);
    }
    // Rebuilds the insertion order by cmp(const Entry&, const Entry&) (<0, 0, >0).
    template <class Cmp> void Sort(Cmp cmp) {
        if (count_ < 2) return;
        Entry** all = static_cast<Entry**>(MustAlloc(nullptr, sizeof(Entry*) * size_t(count_)));
        int32_t n = 0;
        for (Entry* e = first_; e; e = e->next)
            all[n++] = e;
        detail::SortPointers(
            reinterpret_cast<void**>(all), n,
            [](const void* a, const void* b, void* c) {
                return (*static_cast<Cmp*>(c))(*static_cast<const Entry*>(a),
                                               *static_cast<const Entry*>(b));
            },
            &cmp);
        first_ = last_ = nullptr;
        for (int32_t i = 0; i < n; i++)
            AppendToOrder(all[i]);
        FreeMemory(all);
    }

    struct Iter {
        Entry* e;
        Entry& operator*() const { return *e; }
        Entry* operator->() const { return e; }
        Iter& operator++() {
            e = e->next;
            return *this;
        }
        bool operator!=(const Iter& o) const { return e != o.e; }
    };
    // Insertion order.
    Iter begin() const { return {first_}; }
    Iter end() const { return {nullptr}; }

  private:
    int32_t SlotOf(const K& key) const { return int32_t(Traits::Hash(key) % uint32_t(slotCount_)); }
    void AllocSlots(int32_t n) {
        slots_ = static_cast<Entry**>(MustAlloc(nullptr, sizeof(Entry*) * size_t(n)));
        for (int32_t i = 0; i < n; i++)
            slots_[i] = nullptr;
        slotCount_ = n;
    }
    // Appends to the end of its slot's list.
    void PutInSlot(Entry* e) {
        e->slot = SlotOf(e->key);
        e->slotNext = nullptr;
        Entry** p = &slots_[e->slot];
        while (*p)
            p = &(*p)->slotNext;
        *p = e;
    }
    void AppendToOrder(Entry* e) {
        e->prev = last_;
        e->next = nullptr;
        if (last_)
            last_->next = e;
        else
            first_ = e;
        last_ = e;
    }
    void Link(Entry* e) {
        PutInSlot(e);
        AppendToOrder(e);
        count_++;
    }
    void Unlink(Entry* e) {
        Entry** p = &slots_[e->slot];
        while (*p && *p != e)
            p = &(*p)->slotNext;
        if (*p) *p = e->slotNext;
        (e->prev ? e->prev->next : first_) = e->next;
        (e->next ? e->next->prev : last_) = e->prev;
        count_--;
    }

    int32_t count_ = 0;
    Entry** slots_ = nullptr;
    int32_t slotCount_ = 0;
    Entry* first_ = nullptr;
    Entry* last_ = nullptr;
};

} // namespace vd
