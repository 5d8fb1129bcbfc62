// Byte classes of a whole short text as bit masks, 16 bytes at a time: bit i of a mask
// describes the byte at offset i. With every class of a text in a few registers, a check
// becomes a handful of bitwise operations instead of a branch per byte.
//
// Header-only so that the masks of a text up to 64 bytes live in registers of the check
// that uses them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rules/character_sets.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

// Masks of `Words` 64-bit words: texts of up to 64 * Words bytes.
template <std::size_t Words>
struct ByteClasses {
    using Mask = std::array<std::uint64_t, Words>;

    Mask at{};       // '@'
    Mask dot{};      // '.'
    Mask hyphen{};   // '-'
    Mask high{};     // 0x80 and above
    Mask local{};    // is_local_byte, and '.'
    Mask label{};    // is_label_byte, and '.'
};

namespace byte_classes_detail {

constexpr std::size_t kChunk = 16;

constexpr std::uint8_t kLocalOrDot = kLocalByte | kDotByte;
constexpr std::uint8_t kLabelOrDot = kLabelByte | kDotByte;

// The vector code below tests the sets with a few compares instead of a table lookup; these
// are its formulas one byte at a time, held against the sets for every byte value.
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
        if (printable_not_special(b) != ((classes & kLocalOrDot) != 0)) return false;
    }
    return true;
}

static_assert(formulas_match_the_sets());

// The six class masks of one 16-byte chunk, bit k for byte k.
struct ChunkBits {
    std::uint64_t at, dot, hyphen, high, local, label;
};

#if defined(__SSE2__)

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

// The local set and '.': printable ASCII without the twelve specials " ( ) , : ; < > @ [ \ ]
// (printable_not_special).
inline std::uint64_t local_bits(__m128i v) noexcept {
    const __m128i pairs = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE)));
    const __m128i specials = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(equal(v, '"'), equal(pairs, '(')),     // " ( )
                     _mm_or_si128(equal(v, ','), equal(pairs, ':'))),    // , : ;
        _mm_or_si128(_mm_or_si128(equal(v, '<'), equal(v, '>')),        // < >
                     _mm_or_si128(_mm_or_si128(equal(v, '@'), equal(v, '[')),
                                  equal(pairs, '\\'))));                 // @ [ \ ]
    return bits_of(_mm_andnot_si128(specials, in_range(v, 0x21, 0x7E)));
}

template <bool CharacterSets>
inline ChunkBits classify_chunk(__m128i v) noexcept {
    ChunkBits bits{};
    bits.at = bits_of(equal(v, '@'));
    bits.dot = bits_of(equal(v, '.'));
    bits.high = bits_of(v);
    if constexpr (!CharacterSets) return bits;
    bits.hyphen = bits_of(equal(v, '-'));
    // Letters of either case fold onto a..z with the 0x20 bit; no other byte lands there
    // (folds_to_letter).
    const __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i alnum = _mm_or_si128(letter, in_range(v, '0', '9'));
    bits.label = bits_of(alnum) | bits.dot | bits.hyphen;
    // Letters, digits, '.' and '-' all belong to the local set; the symbols need the exact
    // test, which most addresses never reach.
    bits.local = (bits.label | bits.at) == 0xFFFF ? bits.label : local_bits(v);
    return bits;
}

template <bool CharacterSets>
inline ChunkBits classify_chunk(const unsigned char* bytes) noexcept {
    return classify_chunk<CharacterSets>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

#else

template <bool CharacterSets>
inline ChunkBits classify_chunk(const unsigned char* bytes) noexcept {
    ChunkBits bits{};
    for (std::size_t k = 0; k < kChunk; ++k) {
        const unsigned char b = bytes[k];
        const std::uint8_t classes = kByteClass[b];
        const std::uint64_t bit = std::uint64_t{1} << k;
        bits.at |= b == '@' ? bit : 0;
        bits.dot |= (classes & kDotByte) != 0 ? bit : 0;
        bits.high |= (classes & kHighByte) != 0 ? bit : 0;
        if constexpr (CharacterSets) {
            bits.hyphen |= b == '-' ? bit : 0;
            bits.local |= (classes & kLocalOrDot) != 0 ? bit : 0;
            bits.label |= (classes & kLabelOrDot) != 0 ? bit : 0;
        }
    }
    return bits;
}

#endif

// Adds the bits of the chunk that starts at `offset`. Chunks may overlap: a byte classified
// twice sets the same bits twice.
template <std::size_t Words, bool CharacterSets>
inline void add_chunk(ByteClasses<Words>& classes, std::size_t offset,
                      const ChunkBits& bits) noexcept {
    const std::size_t word = Words == 1 ? 0 : offset / 64;
    const std::size_t shift = offset % 64;
    auto put = [&](typename ByteClasses<Words>::Mask& mask, std::uint64_t chunk) {
        mask[word] |= chunk << shift;
        // A chunk that starts in the last 15 bytes of a word reaches into the next one.
        if constexpr (Words > 1) {
            if (shift > 64 - kChunk && word + 1 < Words) mask[word + 1] |= chunk >> (64 - shift);
        }
    };
    put(classes.at, bits.at);
    put(classes.dot, bits.dot);
    put(classes.high, bits.high);
    if constexpr (CharacterSets) {
        put(classes.hyphen, bits.hyphen);
        put(classes.local, bits.local);
        put(classes.label, bits.label);
    }
}

}  // namespace byte_classes_detail

// Classifies every byte of `text`, which must hold at most 64 * Words bytes. Bits at
// offsets at or beyond text.size() are zero in every mask. Reads no byte outside the text.
// Without CharacterSets only `at`, `dot` and `high` are filled, at half the cost.
template <std::size_t Words, bool CharacterSets = true>
inline ByteClasses<Words> classify_bytes(std::string_view text) noexcept {
    using namespace byte_classes_detail;
    ByteClasses<Words> classes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size() < 64 * Words ? text.size() : 64 * Words;
    if (size >= kChunk) {
        // Whole chunks, and for the rest the last 16 bytes of the text, overlapping the chunk
        // before: every load stays inside the text.
        for (std::size_t offset = 0; offset < size; offset += kChunk) {
            const std::size_t start = offset + kChunk <= size ? offset : size - kChunk;
            add_chunk<Words, CharacterSets>(classes, start,
                                            classify_chunk<CharacterSets>(bytes + start));
        }
    } else if (size > 0) {
        // A text shorter than a chunk goes through a zeroed copy: a NUL byte belongs to no
        // class, so the bits beyond the text stay clear.
        unsigned char copy[kChunk] = {};
        std::memcpy(copy, bytes, size);
        add_chunk<Words, CharacterSets>(classes, 0, classify_chunk<CharacterSets>(copy));
    }
    return classes;
}

// Bits [0, end) of word `k` of a mask.
constexpr std::uint64_t bits_below(std::size_t k, std::size_t end) noexcept {
    const std::size_t first = k * 64;
    if (end <= first) return 0;
    if (end >= first + 64) return ~std::uint64_t{0};
    return (std::uint64_t{1} << (end - first)) - 1;
}

// Bit `offset` alone, as word `k` of a mask.
constexpr std::uint64_t bit_at(std::size_t k, std::size_t offset) noexcept {
    return offset / 64 == k ? std::uint64_t{1} << (offset % 64) : 0;
}

template <std::size_t Words>
constexpr bool is_set(const std::array<std::uint64_t, Words>& mask, std::size_t offset) noexcept {
    return offset / 64 < Words && ((mask[offset / 64] >> (offset % 64)) & 1) != 0;
}

template <std::size_t Words>
constexpr bool any(const std::array<std::uint64_t, Words>& mask) noexcept {
    std::uint64_t all = 0;
    for (const std::uint64_t word : mask) all |= word;
    return all != 0;
}

// Exactly one bit set. Cheaper than a count where popcnt is not part of the baseline.
template <std::size_t Words>
constexpr bool exactly_one(const std::array<std::uint64_t, Words>& mask) noexcept {
    std::size_t nonzero_words = 0;
    bool single = false;
    for (const std::uint64_t word : mask) {
        nonzero_words += word != 0 ? 1 : 0;
        single |= word != 0 && (word & (word - 1)) == 0;
    }
    return nonzero_words == 1 && single;
}

// Offset of the lowest set bit; 64 * Words when none is set.
template <std::size_t Words>
constexpr std::size_t first_set(const std::array<std::uint64_t, Words>& mask) noexcept {
    for (std::size_t k = 0; k < Words; ++k) {
        if (mask[k] != 0) return k * 64 + static_cast<std::size_t>(std::countr_zero(mask[k]));
    }
    return 64 * Words;
}

// Calls `check.template operator()<Words>()` with the fewest 64-bit words that hold a text
// of `size` bytes (at most 256).
template <class Check>
inline auto with_mask_words(std::size_t size, Check&& check) {
    if (size <= 64) return check.template operator()<1>();
    if (size <= 128) return check.template operator()<2>();
    if (size <= 192) return check.template operator()<3>();
    return check.template operator()<4>();
}

}  // namespace quillet
