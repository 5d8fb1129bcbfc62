// The SSE2 kernel, 16 bytes at a time: every x86-64 processor has it. SSE2 has no byte
// shuffle, so each character set is a few range compares.
#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rules/character_sets.h"
#include "rules/limits.h"
#include "simd/byte_classes.h"
#include "simd/kernel_table.h"
#include "simd/scan.h"
#include "unicode/utf8_encoder.h"

namespace quillet::kernels::sse2 {
namespace {

// The compares below test the sets with formulas instead of a table; these are the formulas
// one byte at a time, held against the sets for every byte value.
constexpr bool folds_to_letter(unsigned b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

constexpr bool printable_not_special(unsigned b) {
    const unsigned pair = b & 0xFE;
    const bool special = b == '"' || pair == '(' || b == ',' || pair == ':' || b == '<' ||
                         b == '>' || b == '@' || b == '[' || pair == '\\';
    return b >= 0x21 && b <= 0x7E && !special;
}

constexpr bool formulas_match_the_sets() {
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint8_t classes = kByteClass[b];
        if (folds_to_letter(b) != ((classes & kLetterByte) != 0)) return false;
        if (printable_not_special(b) != ((classes & (kLocalByte | kDotByte)) != 0)) return false;
    }
    return true;
}

static_assert(formulas_match_the_sets());

inline __m128i equal(__m128i v, char c) noexcept { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// lo <= v <= hi as unsigned bytes: v - lo wraps below lo, so one unsigned minimum decides.
inline __m128i in_range(__m128i v, unsigned char lo, unsigned char hi) noexcept {
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(hi - lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, limit), shifted);
}

inline std::uint64_t bits_of(__m128i v) noexcept {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
}

// The local set and '.' (printable_not_special).
inline std::uint64_t local_bits(__m128i v) noexcept {
    const __m128i pairs = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE)));
    const __m128i specials =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(equal(v, '"'), equal(pairs, '(')),   // " ( )
                                  _mm_or_si128(equal(v, ','), equal(pairs, ':'))),  // , : ;
                     _mm_or_si128(_mm_or_si128(equal(v, '<'), equal(v, '>')),       // < >
                                  _mm_or_si128(_mm_or_si128(equal(v, '@'), equal(v, '[')),
                                               equal(pairs, '\\'))));  // @ [ \ ]
    return bits_of(_mm_andnot_si128(specials, in_range(v, 0x21, 0x7E)));
}

template <bool Sets>
inline ChunkBits classify_vector(__m128i v) noexcept {
    ChunkBits bits{};
    bits.at = bits_of(equal(v, '@'));
    bits.dot = bits_of(equal(v, '.'));
    bits.high = bits_of(v);
    if constexpr (!Sets) return bits;
    bits.hyphen = bits_of(equal(v, '-'));
    // folds_to_letter: letters of either case land on a..z with the 0x20 bit.
    const __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i alnum = _mm_or_si128(letter, in_range(v, '0', '9'));
    bits.label = bits_of(alnum) | bits.dot | bits.hyphen;
    // Letters, digits, '.' and '-' all belong to the local set; the symbols need the exact
    // test, which most addresses never reach.
    bits.local = (bits.label | bits.at) == 0xFFFF ? bits.label : local_bits(v);
    return bits;
}

}  // namespace

// A chunk is two registers, 32 bytes: the checks then spend their mask work on twice the
// bytes per step.
struct Target {
    static constexpr std::string_view kName = "sse2";
    static constexpr std::size_t kWidth = 32;
    // The vector writer needs SSE4.1 (a byte shuffle, a blend), which this kernel does not
    // ask of the processor; every processor with AVX2 takes the AVX2 kernel instead.
    static constexpr auto* kWriteUcs2AsUtf8 = &unicode::write_utf8<std::uint16_t>;

    template <bool Sets>
    [[gnu::always_inline]] static ChunkBits classify(const unsigned char* bytes) noexcept {
        return join_chunks(classify_vector<Sets>(load(bytes)),
                           classify_vector<Sets>(load(bytes + 16)), 16);
    }

    static constexpr std::size_t kPiece = kWidth;

    template <bool Sets>
    [[gnu::always_inline]] static ChunkBits classify_piece(const unsigned char* bytes) noexcept {
        return classify<Sets>(bytes);
    }

    // 16 to 31 bytes: the first and the last 16, overlapping. Fewer: zero-padded (a NUL
    // byte belongs to no class).
    template <bool Sets>
    [[gnu::always_inline]] static ChunkBits classify_short(const unsigned char* bytes,
                                                           std::size_t n) noexcept {
        if (n < 16) return classify_vector<Sets>(padded16(bytes, n));
        return join_chunks(classify_vector<Sets>(load(bytes)),
                           classify_vector<Sets>(load(bytes + n - 16)), n - 16);
    }

private:
    static __m128i load(const unsigned char* bytes) noexcept {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    }

    // The first n < 16 bytes, zero above them, without reading past them.
    static __m128i padded16(const unsigned char* bytes, std::size_t n) noexcept {
        const Padded16 padded = load_padded16(bytes, n);
        return _mm_set_epi64x(static_cast<long long>(padded.high),
                              static_cast<long long>(padded.low));
    }
};

#include "simd/kernels/generic.h"

}  // namespace quillet::kernels::sse2
