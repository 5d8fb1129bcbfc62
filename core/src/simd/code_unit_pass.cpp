#include "simd/code_unit_pass.h"

#include <cstddef>
#include <cstdint>
#include <span>

#if QUILLET_X86_KERNELS
#include <emmintrin.h>
#endif

namespace quillet {

#if QUILLET_X86_KERNELS
namespace {

// The facts of 16 units, lane k for the k-th: the narrowed bytes, and a bit per lane for each
// class.
struct Lanes {
    __m128i narrowed;
    unsigned at;
    unsigned dot;
    unsigned high;
};

inline unsigned bits_of(__m128i v) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// `narrowed` holds each unit as itself when ASCII and as 0x80 otherwise.
inline Lanes classify_narrowed(__m128i narrowed) noexcept {
    return {narrowed, bits_of(_mm_cmpeq_epi8(narrowed, _mm_set1_epi8('@'))),
            bits_of(_mm_cmpeq_epi8(narrowed, _mm_set1_epi8('.'))), bits_of(narrowed)};
}

// min(units, 0x80) per unsigned 16-bit lane: SSE2 has the saturating subtraction, not the
// minimum. The packing instruction saturates as signed, so a unit from 0x8000 up must never
// reach it unclamped.
inline __m128i clamp_to_high(__m128i units) noexcept {
    return _mm_sub_epi16(units, _mm_subs_epu16(units, _mm_set1_epi16(0x80)));
}

inline __m128i surrogate_lanes(__m128i units) noexcept {
    return _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800))),
                           _mm_set1_epi16(static_cast<short>(0xD800)));
}

// Eight units from `units`: Latin-1 in the low half of the register.
inline __m128i load_half(const std::uint8_t* units) noexcept {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units));
}

inline __m128i load_half(const std::uint16_t* units) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
}

// 16 units, lanes 0..7 from `low` and 8..15 from `high`, each as load_half gives them;
// `surrogates` gathers the lanes that hold a surrogate, which a Latin-1 unit never is.
template <class Unit>
Lanes classify(__m128i low, __m128i high, __m128i& surrogates) noexcept {
    if constexpr (sizeof(Unit) == 1) {
        const __m128i bytes = _mm_unpacklo_epi64(low, high);
        return classify_narrowed(_mm_min_epu8(bytes, _mm_set1_epi8(static_cast<char>(0x80))));
    } else {
        surrogates =
            _mm_or_si128(surrogates, _mm_or_si128(surrogate_lanes(low), surrogate_lanes(high)));
        return classify_narrowed(_mm_packus_epi16(clamp_to_high(low), clamp_to_high(high)));
    }
}

// Sets `bits` (at most 16) from unit `offset` on; a run may cross into the next word.
inline void place(UnitBits& words, std::size_t offset, unsigned bits) noexcept {
    const std::size_t word = offset / 64;
    const std::size_t shift = offset % 64;
    words[word] |= std::uint64_t{bits} << shift;
    if (shift > 48) words[word + 1] |= std::uint64_t{bits} >> (64 - shift);
}

// Lanes 0..15 for units `offset`..`offset` + 15; units seen before are set again alike.
inline void place(std::size_t offset, const Lanes& lanes, UnitShape& shape) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shape.narrowed.data() + offset), lanes.narrowed);
    place(shape.at, offset, lanes.at);
    place(shape.dot, offset, lanes.dot);
    place(shape.high, offset, lanes.high);
}

// Lanes 0..7 for units 0..7 and lanes 8..15 for units `tail`..`tail` + 7, tail < 8: a text
// of 8 to 15 units read as two overlapping halves.
inline void place_halves(std::size_t tail, const Lanes& lanes, UnitShape& shape) noexcept {
    char* const narrowed = shape.narrowed.data();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(narrowed), lanes.narrowed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(narrowed + tail),
                     _mm_srli_si128(lanes.narrowed, 8));
    const auto halves = [tail](unsigned bits) { return (bits & 0xFF) | (bits >> 8) << tail; };
    shape.at[0] = halves(lanes.at);
    shape.dot[0] = halves(lanes.dot);
    shape.high[0] = halves(lanes.high);
}

// Reads a text of `n` units, 8 <= n <= kMaxAddressSize, as blocks of 16 and the rest as one
// more block that overlaps the one before it; a text shorter than a block as two
// overlapping halves. `block(offset, tail, surrogates)` classifies 8 units from `offset` as
// lanes 0..7 and 8 from `tail` as lanes 8..15, so that no read leaves the text.
template <class Block>
void measure_blocks(std::size_t n, Block&& block, UnitShape& shape) noexcept {
    shape.at = {};
    shape.dot = {};
    shape.high = {};
    __m128i surrogates = _mm_setzero_si128();
    if (n < 16) {
        place_halves(n - 8, block(0, n - 8, surrogates), shape);
    } else {
        std::size_t offset = 0;
        for (; offset + 16 <= n; offset += 16) {
            place(offset, block(offset, offset + 8, surrogates), shape);
        }
        if (offset < n) place(n - 16, block(n - 16, n - 8, surrogates), shape);
    }
    shape.surrogate = bits_of(surrogates) != 0;
}

template <class Unit>
void measure_units_vector(std::span<const Unit> units, UnitShape& shape) noexcept {
    if (units.size() < 8) return measure_units_portable(units, shape);
    const Unit* const data = units.data();
    measure_blocks(
        units.size(),
        [data](std::size_t offset, std::size_t tail, __m128i& surrogates) {
            return classify<Unit>(load_half(data + offset), load_half(data + tail), surrogates);
        },
        shape);
}

}  // namespace

void measure_units_sse2(std::span<const std::uint8_t> units, UnitShape& shape) noexcept {
    measure_units_vector(units, shape);
}

void measure_units_sse2(std::span<const std::uint16_t> units, UnitShape& shape) noexcept {
    measure_units_vector(units, shape);
}

void measure_units(std::span<const std::uint8_t> units, UnitShape& shape) noexcept {
    measure_units_sse2(units, shape);
}

void measure_units(std::span<const std::uint16_t> units, UnitShape& shape) noexcept {
    measure_units_sse2(units, shape);
}

#else

void measure_units(std::span<const std::uint8_t> units, UnitShape& shape) noexcept {
    measure_units_portable(units, shape);
}

void measure_units(std::span<const std::uint16_t> units, UnitShape& shape) noexcept {
    measure_units_portable(units, shape);
}

#endif

void measure_units(std::span<const std::uint32_t> units, UnitShape& shape) noexcept {
    measure_units_portable(units, shape);
}

}  // namespace quillet
