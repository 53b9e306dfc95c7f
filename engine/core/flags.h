#pragma once
// A set of flag bits of one kind. Each kind has its own tag type, so flags of one
// kind cannot be handed where another kind (or a plain number) is expected; the
// empty set is `{}`.
#include <stdint.h>

namespace vd {

template <class Tag> struct Flags {
    uint32_t bits = 0;

    constexpr Flags() = default;
    constexpr explicit Flags(uint32_t value) : bits(value) {}

    constexpr explicit operator bool() const { return bits != 0; }
    constexpr bool operator==(const Flags&) const = default;
    constexpr Flags operator~() const { return Flags(~bits); }
    constexpr Flags& operator|=(Flags other) {
        bits |= other.bits;
        return *this;
    }
    friend constexpr Flags operator|(Flags a, Flags b) { return Flags(a.bits | b.bits); }
    friend constexpr Flags operator&(Flags a, Flags b) { return Flags(a.bits & b.bits); }
};

// True when no bit is in two of `sets`: flags that travel from one call to another
// never mean something else there.
template <class Tag, int N> constexpr bool DistinctBits(const Flags<Tag> (&sets)[N]) {
    uint32_t seen = 0;
    for (const Flags<Tag>& f : sets) {
        if (seen & f.bits) return false;
        seen |= f.bits;
    }
    return true;
}

} // namespace vd
