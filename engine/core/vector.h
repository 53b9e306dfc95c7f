#pragma once
// Vector<T>: an ordered, bounds-checked array of pointers to individually
// allocated elements. Free slots are kept at both ends, so inserting at the
// front and removing at either end are cheap. An index out of range ends the
// process with "Vector<type>[index]\r\nmax_index = count-1". Not thread-safe.
#include <stdint.h>

#include <new>
#include <utility>

#include "core/alloc.h"
#include "core/typename.h"

namespace vd {

class String;

namespace detail {
[[noreturn]] void VectorIndexFatal(const char* typeName, int32_t index, int32_t count);
// Capacity in slots for n elements when the array is full.
int32_t VectorGrowth(int32_t n);
// Stable merge sort of pointers; cmp returns <0, 0, >0.
using PointerCompare = int (*)(const void* a, const void* b, void* ctx);
void SortPointers(void** items, int32_t n, PointerCompare cmp, void* ctx);
} // namespace detail

template <class T> class Vector {
  public:
    Vector() = default;
    Vector(const Vector& other) { CopyFrom(other); }
    Vector(Vector&& other) noexcept { Take(other); }
    Vector& operator=(const Vector& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            Clear();
            Take(other);
        }
        return *this;
    }
    ~Vector() { Clear(); }

    int32_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int32_t SlotCapacity() const { return cap_; }
    int32_t FrontGap() const { return first_; }

    T& operator[](int32_t i) { return *items_[first_ + Checked(i)]; }
    const T& operator[](int32_t i) const { return *items_[first_ + Checked(i)]; }
    T& At(int32_t i) { return (*this)[i]; }
    const T& At(int32_t i) const { return (*this)[i]; }
    // Null outside the range.
    T* TryGet(int32_t i) const { return i >= 0 && i < count_ ? items_[first_ + i] : nullptr; }
    T& Last() { return (*this)[count_ - 1]; }

    T& Append() { return InsertOwned(count_, new T()); }
    T& Append(const T& v) { return InsertOwned(count_, new T(v)); }
    T& Append(T&& v) { return InsertOwned(count_, new T(std::move(v))); }
    T& Insert(int32_t i, const T& v) { return InsertOwned(CheckedInsert(i), new T(v)); }
    T& Insert(int32_t i, T&& v) { return InsertOwned(CheckedInsert(i), new T(std::move(v))); }
    T& InsertNew(int32_t i) { return InsertOwned(CheckedInsert(i), new T()); }
    // Takes ownership of an element allocated with new.
    T& AppendOwned(T* p) { return InsertOwned(count_, p); }
    T& InsertOwned(int32_t i, T* p) {
        CheckedInsert(i);
        MakeRoom(i);
        items_[first_ + i] = p;
        return *p;
    }

    void Remove(int32_t i) { delete Detach(i); }
    // Removes without freeing; the caller owns the element.
    T* Detach(int32_t i) {
        Checked(i);
        T* p = items_[first_ + i];
        CloseGap(i);
        return p;
    }
    // Moves the element at `from` so that it ends at index `to`.
    void Move(int32_t from, int32_t to) {
        Checked(from);
        Checked(to);
        T* p = items_[first_ + from];
        if (from < to)
            for (int32_t k = from; k < to; k++)
                items_[first_ + k] = items_[first_ + k + 1];
        else
            for (int32_t k = from; k > to; k--)
                items_[first_ + k] = items_[first_ + k - 1];
        items_[first_ + to] = p;
    }
    // Rotates left: the element at `by` (modulo the count) becomes the first.
    void Rotate(int32_t by) {
        if (count_ < 2) return;
        by %= count_;
        if (by < 0) by += count_;
        Reverse(0, by);
        Reverse(by, count_);
        Reverse(0, count_);
    }
    // cmp(const T&, const T&) returns <0, 0, >0; equal elements keep their order.
    template <class Cmp> void Sort(Cmp cmp, bool descending = false) {
        struct Ctx {
            Cmp* cmp;
            bool desc;
        } ctx{&cmp, descending};
        detail::SortPointers(
            reinterpret_cast<void**>(items_ + first_), count_,
            [](const void* a, const void* b, void* c) {
                Ctx* x = static_cast<Ctx*>(c);
                int r = (*x->cmp)(*static_cast<const T*>(a), *static_cast<const T*>(b));
                return x->desc ? -r : r;
            },
            &ctx);
    }
    // New slots get newly constructed elements; surplus elements are freed.
    void SetCount(int32_t n) {
        if (n < 0) n = 0;
        while (count_ > n)
            Remove(count_ - 1);
        while (count_ < n)
            Append();
    }
    void Clear() {
        for (int32_t i = 0; i < count_; i++)
            delete items_[first_ + i];
        FreeMemory(items_);
        items_ = nullptr;
        count_ = first_ = cap_ = 0;
    }

    T** begin() { return items_ + first_; }
    T** end() { return items_ + first_ + count_; }
    struct Iter {
        T** p;
        T& operator*() const { return **p; }
        Iter& operator++() {
            ++p;
            return *this;
        }
        bool operator!=(const Iter& o) const { return p != o.p; }
    };
    // Range-for over the elements themselves.
    struct Range {
        Vector* v;
        Iter begin() const { return {v->items_ + v->first_}; }
        Iter end() const { return {v->items_ + v->first_ + v->count_}; }
    };
    Range Elements() { return {this}; }

  private:
    int32_t Checked(int32_t i) const {
        if (i < 0 || i >= count_) detail::VectorIndexFatal(TypeName<T>::Get(), i, count_);
        return i;
    }
    int32_t CheckedInsert(int32_t i) const {
        if (i < 0 || i > count_) detail::VectorIndexFatal(TypeName<T>::Get(), i, count_);
        return i;
    }
    void Reverse(int32_t a, int32_t b) {
        for (T **lo = items_ + first_ + a, **hi = items_ + first_ + b - 1; lo < hi; ++lo, --hi) {
            T* t = *lo;
            *lo = *hi;
            *hi = t;
        }
    }
    // Opens slot i (relative), shifting whichever side the rules pick.
    void MakeRoom(int32_t i) {
        if (count_ == cap_) Regrow(i);
        bool frontHalf = i < count_ / 2;
        if (frontHalf && first_ > 0) {
            first_--;
            for (int32_t k = 0; k < i; k++)
                items_[first_ + k] = items_[first_ + k + 1];
        } else {
            if (first_ + count_ == cap_) Recentre();
            for (int32_t k = count_; k > i; k--)
                items_[first_ + k] = items_[first_ + k - 1];
        }
        count_++;
    }
    void CloseGap(int32_t i) {
        if (i < count_ / 2) {
            for (int32_t k = i; k > 0; k--)
                items_[first_ + k] = items_[first_ + k - 1];
            first_++;
        } else {
            for (int32_t k = i; k < count_ - 1; k++)
                items_[first_ + k] = items_[first_ + k + 1];
        }
        count_--;
        if (count_ == 0) first_ = 0;
    }
    // Moves the used block to the middle of the array (there is free room in front).
    void Recentre() {
        int32_t target = (cap_ - count_) / 2;
        for (int32_t k = 0; k < count_; k++)
            items_[target + k] = items_[first_ + k];
        first_ = target;
    }
    // The array is full: grow it, leaving the new room in front when the
    // insertion is at the front.
    void Regrow(int32_t insertAt) {
        int32_t m = detail::VectorGrowth(count_);
        T** fresh = static_cast<T**>(MustAlloc(nullptr, sizeof(T*) * size_t(m)));
        int32_t front = (count_ > 0 && insertAt == 0) ? (m - count_) / 2 : 0;
        for (int32_t k = 0; k < count_; k++)
            fresh[front + k] = items_[first_ + k];
        FreeMemory(items_);
        items_ = fresh;
        first_ = front;
        cap_ = m;
    }
    void CopyFrom(const Vector& o) {
        int32_t n = o.count_;
        if (n == 0) return;
        cap_ = n + n / 2;
        first_ = n / 4;
        items_ = static_cast<T**>(MustAlloc(nullptr, sizeof(T*) * size_t(cap_)));
        for (int32_t k = 0; k < n; k++)
            items_[first_ + k] = new T(*o.items_[o.first_ + k]);
        count_ = n;
    }
    void Take(Vector& o) {
        count_ = o.count_;
        first_ = o.first_;
        cap_ = o.cap_;
        items_ = o.items_;
        o.count_ = o.first_ = o.cap_ = 0;
        o.items_ = nullptr;
    }

    int32_t count_ = 0;
    int32_t first_ = 0;
    int32_t cap_ = 0;
    T** items_ = nullptr;
};

// The rows stored in vectors (a Vector<Array<String>> holds rows of strings).
template <class T> class Array : public Vector<T> {
  public:
    using Vector<T>::Vector;
};

template <class T> struct TypeName<Vector<T>> {
    static const char* Get() {
        static char buf[160];
        return detail::ComposeTypeName(buf, sizeof buf, "class Vector", TypeName<T>::Get());
    }
};
template <class T> struct TypeName<Array<T>> {
    static const char* Get() {
        static char buf[160];
        return detail::ComposeTypeName(buf, sizeof buf, "class Array", TypeName<T>::Get());
    }
};

// Case-insensitive first (including the terminating zero), then
// case-sensitive, then by element address.
void SortStrings(Vector<String>& v, bool descending = false);

} // namespace vd

VD_TYPE_NAME(vd::String, "class String")
