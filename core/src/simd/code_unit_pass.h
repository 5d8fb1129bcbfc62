// One pass over the code units of a str (Latin-1, UCS-2 or UCS-4 storage, one code point per
// unit) that gives the checks reading a str in place what their structure needs: the units
// narrowed to bytes, where the '@' and '.' stand, which units are not ASCII, and whether one
// is a surrogate. Sizes in UTF-8 bytes are left to the checks, which mostly settle their
// limits from the number of units alone.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "unicode/code_point_access.h"

namespace quillet {

// The most units a shape holds: the address limit rounded up to whole 64-unit words.
inline constexpr std::size_t kShapeUnits = 256;

// One bit per unit: bit k % 64 of word k / 64 for unit k. Bits past the text are clear.
using UnitBits = std::array<std::uint64_t, kShapeUnits / 64>;

// Every field is set by measure_units.
struct UnitShape {
    UnitBits at;     // '@'
    UnitBits dot;    // '.'
    UnitBits high;   // above U+007F
    bool surrogate;  // a unit in D800..DFFF, which has no UTF-8 form
    // An ASCII unit as itself, any other as 0x80, which the local part's rules and the label
    // scan read only as "a non-ASCII character". Bytes past the text are unset.
    std::array<char, kShapeUnits> narrowed;
};

// Fills `shape` for `units`, which hold at most kMaxAddressSize units. The vector form for
// one- and two-byte units where the build has one, the portable form otherwise.
void measure_units(std::span<const std::uint8_t> units, UnitShape& shape) noexcept;
void measure_units(std::span<const std::uint16_t> units, UnitShape& shape) noexcept;
void measure_units(std::span<const std::uint32_t> units, UnitShape& shape) noexcept;

// The portable form, one unit at a time; the vector forms give exactly its shape. The bits
// are gathered in locals: a store of a narrowed byte may alias any memory, so bits kept in
// `shape` would be loaded again for every unit.
template <class Unit>
void measure_units_portable(std::span<const Unit> units, UnitShape& shape) noexcept {
    UnitBits at{};
    UnitBits dot{};
    UnitBits high{};
    bool surrogate = false;
    char* const narrowed = shape.narrowed.data();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t c = units[i];
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        at[i / 64] |= c == '@' ? bit : 0;
        dot[i / 64] |= c == '.' ? bit : 0;
        high[i / 64] |= c >= 0x80 ? bit : 0;
        surrogate |= unicode::is_surrogate(c);
        narrowed[i] = static_cast<char>(c < 0x80 ? c : 0x80);
    }
    shape.at = at;
    shape.dot = dot;
    shape.high = high;
    shape.surrogate = surrogate;
}

// The first of the units from `begin` to `units` - 1 whose bit is set, or `units` when
// there is none; begin <= units <= kMaxAddressSize. Only the words that hold those units are
// read: one for most texts.
inline std::size_t first_bit_from(const UnitBits& bits, std::size_t begin,
                                  std::size_t units) noexcept {
    std::size_t w = begin / 64;
    std::uint64_t word = bits[w] & (~std::uint64_t{0} << (begin % 64));
    while (word == 0) {
        if (++w * 64 >= units) return units;
        word = bits[w];
    }
    return std::min(w * 64 + static_cast<std::size_t>(std::countr_zero(word)), units);
}

// The position of the one '@' of a text of `units` units, or nothing when it holds none or
// several.
inline std::optional<std::size_t> lone_at_sign(const UnitBits& at, std::size_t units) noexcept {
    if (units <= 64) {
        // One word: a lone bit, without searching twice.
        const std::uint64_t word = at[0];
        if (word == 0 || (word & (word - 1)) != 0) return std::nullopt;
        return static_cast<std::size_t>(std::countr_zero(word));
    }
    const std::size_t first = first_bit_from(at, 0, units);
    if (first == units || first_bit_from(at, first + 1, units) != units) return std::nullopt;
    return first;
}

#if QUILLET_X86_KERNELS
// The SSE2 forms, which every x86-64 processor runs; exposed for the tests, which hold them
// to the portable form.
void measure_units_sse2(std::span<const std::uint8_t> units, UnitShape& shape) noexcept;
void measure_units_sse2(std::span<const std::uint16_t> units, UnitShape& shape) noexcept;
#endif

}  // namespace quillet
