// One pass over the code units of a str (Latin-1, UCS-2 or UCS-4 storage, one code point per
// unit) that gives the fast check's structural pre-checks what they need: the units narrowed
// to bytes, where the '@' and '.' stand, which units are not ASCII, and whether one is a
// surrogate. Sizes in UTF-8 bytes are left to the checks, which mostly settle their limits
// from the number of units alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "unicode/code_units.h"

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

#if QUILLET_X86_KERNELS
// The SSE2 forms, which every x86-64 processor runs; exposed for the tests, which hold them
// to the portable form.
void measure_units_sse2(std::span<const std::uint8_t> units, UnitShape& shape) noexcept;
void measure_units_sse2(std::span<const std::uint16_t> units, UnitShape& shape) noexcept;
#endif

}  // namespace quillet
