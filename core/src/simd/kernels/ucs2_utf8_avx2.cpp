// The AVX2 kernel's UTF-8 writer of UCS-2 units (compiled for x86-64 only, beside the
// kernels).
#include "simd/ucs2_utf8_encoder.h"

#include <immintrin.h>

#include <array>
#include <cstring>

#include "unicode/utf8_encoder.h"

namespace quillet {
namespace {

// For each pair of 4-bit masks (bit k of the low nibble: unit k takes two bytes or more; of
// the high nibble: three), the shuffle that gathers the bytes of four units, each laid out in
// a 32-bit lane as lead, then continuation bytes, into their UTF-8 order. The high nibble
// never has a bit the low one lacks.
using Gather = std::array<std::uint8_t, 16>;

constexpr std::array<Gather, 256> make_gathers() {
    std::array<Gather, 256> gathers{};
    for (unsigned index = 0; index < 256; ++index) {
        Gather& gather = gathers[index];
        gather.fill(0x80);  // a byte of zero
        std::size_t size = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            const unsigned bytes = 1 + ((index >> lane) & 1) + ((index >> (lane + 4)) & 1);
            for (unsigned b = 0; b < bytes; ++b) {
                gather[size++] = static_cast<std::uint8_t>(4 * lane + b);
            }
        }
    }
    return gathers;
}

constexpr std::array<Gather, 256> kGathers = make_gathers();

// Unit 0 takes three bytes, the others one each.
static_assert(kGathers[0x11][2] == 2 && kGathers[0x11][3] == 4 && kGathers[0x11][5] == 12 &&
              kGathers[0x11][6] == 0x80);

// The UTF-8 bytes of four units, gathered at the front of the result, and in `size` their
// number; the lanes of those that are surrogates are added to `surrogates`.
[[gnu::target("sse4.1,popcnt")]] inline __m128i four_units(const std::uint16_t* units,
                                                           std::size_t& size,
                                                           __m128i& surrogates) noexcept {
    const __m128i six_bits = _mm_set1_epi32(0x3F);
    const __m128i continuation = _mm_set1_epi32(0x80);
    const __m128i c = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(units)));
    const __m128i low = _mm_or_si128(_mm_and_si128(c, six_bits), continuation);
    const __m128i high6 = _mm_srli_epi32(c, 6);
    const __m128i two =
        _mm_or_si128(_mm_or_si128(high6, _mm_set1_epi32(0xC0)), _mm_slli_epi32(low, 8));
    const __m128i middle = _mm_or_si128(_mm_and_si128(high6, six_bits), continuation);
    const __m128i three =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 12), _mm_set1_epi32(0xE0)),
                                  _mm_slli_epi32(middle, 8)),
                     _mm_slli_epi32(low, 16));
    const __m128i two_or_more = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7F));
    const __m128i three_bytes = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7FF));
    const __m128i lanes = _mm_blendv_epi8(_mm_blendv_epi8(c, two, two_or_more), three, three_bytes);
    surrogates = _mm_or_si128(surrogates, _mm_cmpeq_epi32(_mm_and_si128(c, _mm_set1_epi32(0xF800)),
                                                          _mm_set1_epi32(0xD800)));
    const unsigned index = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(two_or_more))) |
                           static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(three_bytes)))
                               << 4;
    // Counted rather than looked up: the next store's address waits for it.
    size = 4 + static_cast<std::size_t>(__builtin_popcount(index));
    return _mm_shuffle_epi8(
        lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGathers[index].data())));
}

// Twelve bytes, the most that four units take, stored as eight and four: a store never
// reaches past three bytes per unit.
[[gnu::target("sse4.1")]] inline void store_twelve(char* out, __m128i bytes) noexcept {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const auto last_four = static_cast<std::uint32_t>(_mm_extract_epi32(bytes, 2));
    std::memcpy(out + 8, &last_four, sizeof last_four);
}

// The same for eight units with AVX2, the first four gathered at the front of the low half
// of the result, the others at the front of the high half; `two_or_more` and `three` get
// bit k when unit k takes two bytes or more, and three.
[[gnu::target("avx2")]] inline __m256i eight_units(const std::uint16_t* units,
                                                   unsigned& two_or_more, unsigned& three,
                                                   __m256i& surrogates) noexcept {
    const __m256i six_bits = _mm256_set1_epi32(0x3F);
    const __m256i continuation = _mm256_set1_epi32(0x80);
    const __m256i c =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units)));
    const __m256i low = _mm256_or_si256(_mm256_and_si256(c, six_bits), continuation);
    const __m256i high6 = _mm256_srli_epi32(c, 6);
    const __m256i two =
        _mm256_or_si256(_mm256_or_si256(high6, _mm256_set1_epi32(0xC0)), _mm256_slli_epi32(low, 8));
    const __m256i middle = _mm256_or_si256(_mm256_and_si256(high6, six_bits), continuation);
    const __m256i three_form = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(c, 12), _mm256_set1_epi32(0xE0)),
                        _mm256_slli_epi32(middle, 8)),
        _mm256_slli_epi32(low, 16));
    const __m256i two_lanes = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7F));
    const __m256i three_lanes = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7FF));
    const __m256i lanes =
        _mm256_blendv_epi8(_mm256_blendv_epi8(c, two, two_lanes), three_form, three_lanes);
    surrogates = _mm256_or_si256(surrogates,
                                 _mm256_cmpeq_epi32(_mm256_and_si256(c, _mm256_set1_epi32(0xF800)),
                                                    _mm256_set1_epi32(0xD800)));
    two_or_more = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(two_lanes)));
    three = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(three_lanes)));
    const unsigned low_index = (two_or_more & 0xF) | (three & 0xF) << 4;
    const unsigned high_index = two_or_more >> 4 | (three & 0xF0);
    const __m256i gather = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGathers[low_index].data()))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGathers[high_index].data())), 1);
    return _mm256_shuffle_epi8(lanes, gather);
}

// Stores the bytes of eight units that eight_units gathered, and returns the end of them.
[[gnu::target("avx2,popcnt")]] inline char* store_eight(char* out, __m256i bytes,
                                                        unsigned two_or_more,
                                                        unsigned three) noexcept {
    const auto low_size =
        static_cast<std::size_t>(4 + __builtin_popcount((two_or_more & 0xF) | (three & 0xF) << 4));
    store_twelve(out, _mm256_castsi256_si128(bytes));
    store_twelve(out + low_size, _mm256_extracti128_si256(bytes, 1));
    return out + 8 + __builtin_popcount(two_or_more) + __builtin_popcount(three);
}

// Four units a step with SSE4.1, which every processor with AVX2 has: the form of texts too
// short for a step of eight. Kept out of line, so that the eight-unit loop below keeps its
// short prologue.
[[gnu::target("sse4.1,popcnt"), gnu::noinline]] char* write_ucs2_as_utf8_sse41(
    const std::uint16_t* units, std::size_t length, char* out) noexcept {
    if (length < 4) return unicode::write_utf8(units, length, out);
    __m128i surrogates = _mm_setzero_si128();
    std::size_t size = 0;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        store_twelve(out, four_units(units + i, size, surrogates));
        out += size;
    }
    if (i < length) {
        // The last four units again, overlapping: the bytes of those already written are
        // written once more, unchanged, so no unit is left to a loop of its own.
        const __m128i bytes = four_units(units + length - 4, size, surrogates);
        std::size_t again = 0;
        for (std::size_t k = length - 4; k < i; ++k) again += unicode::utf8_length(units[k]);
        store_twelve(out - again, bytes);
        out += size - again;
    }
    return _mm_testz_si128(surrogates, surrogates) ? out : nullptr;
}

}  // namespace

[[gnu::target("avx2,popcnt")]] char* write_ucs2_as_utf8_avx2(const std::uint16_t* units,
                                                             std::size_t length,
                                                             char* out) noexcept {
    if (length < 8) return write_ucs2_as_utf8_sse41(units, length, out);
    __m256i surrogates = _mm256_setzero_si256();
    unsigned two_or_more = 0;
    unsigned three = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m256i bytes = eight_units(units + i, two_or_more, three, surrogates);
        out = store_eight(out, bytes, two_or_more, three);
    }
    if (i < length) {
        // The last eight units again, overlapping, as the four-unit form does.
        const __m256i bytes = eight_units(units + length - 8, two_or_more, three, surrogates);
        const unsigned written = (1u << (i - (length - 8))) - 1;  // units already written
        const auto again = static_cast<std::size_t>(__builtin_popcount(written) +
                                                    __builtin_popcount(two_or_more & written) +
                                                    __builtin_popcount(three & written));
        out = store_eight(out - again, bytes, two_or_more, three);
    }
    return _mm256_testz_si256(surrogates, surrogates) ? out : nullptr;
}

}  // namespace quillet
