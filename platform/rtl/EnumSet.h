#pragma once
// EnumSet: a set over a small enumeration, as the class library's style and state sets.

#include <cstdint>
#include <initializer_list>

// A set over an enumeration of at most 32 values (bit n = value n).
template <class E>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values) {
        for (E v : values) fBits |= Bit(v);
    }
    static constexpr TEnumSet FromBits(uint32_t bits) {
        TEnumSet s;
        s.fBits = bits;
        return s;
    }
    constexpr bool Contains(E v) const { return (fBits & Bit(v)) != 0; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr uint32_t Bits() const { return fBits; }
    constexpr TEnumSet& Include(E v) {
        fBits |= Bit(v);
        return *this;
    }
    constexpr TEnumSet& Exclude(E v) {
        fBits &= ~Bit(v);
        return *this;
    }
    constexpr bool Intersects(TEnumSet o) const { return (fBits & o.fBits) != 0; }
    constexpr TEnumSet operator|(TEnumSet o) const { return FromBits(fBits | o.fBits); }
    constexpr TEnumSet operator&(TEnumSet o) const { return FromBits(fBits & o.fBits); }
    constexpr TEnumSet& operator|=(TEnumSet o) {
        fBits |= o.fBits;
        return *this;
    }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(E v) { return uint32_t(1) << unsigned(v); }
    uint32_t fBits = 0;
};
