#include "simd/scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes.h"

namespace quillet {
namespace {

constexpr std::size_t kWord = 8;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kAtPattern = 0x4040404040404040ULL;
constexpr std::uint64_t kUnits = 0x0101010101010101ULL;
constexpr unsigned char kAt = 0x40;

// Below this size a plain loop beats the call into memchr.
constexpr std::size_t kDotLoopMax = 15;

// The word at `offset`, lowest offset in the least significant byte. memcpy keeps the
// load free of alignment and aliasing assumptions; callers guarantee offset + 8 <= size.
inline std::uint64_t load_word(const char* data, std::size_t offset) noexcept {
    std::uint64_t word;
    std::memcpy(&word, data + offset, kWord);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

inline std::size_t whole_word_end(std::string_view text) noexcept {
    return text.size() - text.size() % kWord;
}

// Set bits of an 8-bit mask, by multiplication: x86-64's baseline has no popcnt, and this
// costs a handful of cycles without a branch.
inline std::size_t count_mask_bits(std::uint32_t mask) noexcept {
    return static_cast<std::size_t>(
        (((((mask * 0x08040201U) >> 3) & 0x11111111U) * 0x11111111U) >> 28));
}

// One bit per '@' byte of the word, bit k for the byte at offset k.
inline std::uint32_t at_mask(std::uint64_t word) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
    const __m128i equal = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kAt)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(equal)) & 0xFFU;
#else
    // Exact per-byte equality: a byte of x is zero only where the word held '@', and the
    // carry-free form below flags exactly those bytes (no false positives from borrows).
    const std::uint64_t x = word ^ kAtPattern;
    const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t zero_high = ~(((x & low7) + low7) | x) & kHighBits;
    std::uint32_t mask = 0;
    for (unsigned k = 0; k < kWord; ++k) {
        mask |= static_cast<std::uint32_t>((zero_high >> (8 * k + 7)) & 1U) << k;
    }
    return mask;
#endif
}

#if defined(__SSE2__)
// Sixteen bytes at a time where SSE2 is there: the same answers as the word loops below,
// which then only see what is left of the whole words.
constexpr std::size_t kChunk = 16;

inline __m128i load_chunk(const char* data, std::size_t offset) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
}

// One bit per '@' byte of the 16 bytes at `offset`, bit k for the byte at offset + k.
inline std::uint32_t chunk_at_mask(const char* data, std::size_t offset) noexcept {
    const __m128i equal = _mm_cmpeq_epi8(load_chunk(data, offset), _mm_set1_epi8('@'));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(equal));
}
#endif

}  // namespace

bool ascii_prescan(std::string_view text) noexcept {
    const std::size_t end = whole_word_end(text);
    std::size_t offset = 0;
#if defined(__SSE2__)
    for (; offset + kChunk <= end; offset += kChunk) {
        if (_mm_movemask_epi8(load_chunk(text.data(), offset)) != 0) return false;
    }
#endif
    for (; offset < end; offset += kWord) {
        if ((load_word(text.data(), offset) & kHighBits) != 0) return false;
    }
    // The tail is short enough to test byte by byte, and there control bytes count too:
    // only the whole words are spared the lower bound.
    for (offset = end; offset < text.size(); ++offset) {
        const unsigned char b = byte_at(text, offset);
        if (b < 0x20 || b >= 0x80) return false;
    }
    return true;
}

std::size_t count_at_signs(std::string_view text) noexcept {
    const std::size_t end = whole_word_end(text);
    std::size_t count = 0;
    std::size_t offset = 0;
#if defined(__SSE2__)
    for (; offset + kChunk <= end; offset += kChunk) {
        const std::uint32_t mask = chunk_at_mask(text.data(), offset);
        if (mask != 0) count += count_mask_bits(mask & 0xFFU) + count_mask_bits(mask >> 8);
    }
#endif
    for (; offset < end; offset += kWord) {
        count += count_mask_bits(at_mask(load_word(text.data(), offset)));
    }
    for (offset = end; offset < text.size(); ++offset) {
        count += byte_at(text, offset) == kAt ? 1 : 0;
    }
    return count;
}

std::optional<std::size_t> find_at_sign(std::string_view text) noexcept {
    const std::size_t end = whole_word_end(text);
    std::size_t offset = 0;
#if defined(__SSE2__)
    for (; offset + kChunk <= end; offset += kChunk) {
        const std::uint32_t mask = chunk_at_mask(text.data(), offset);
        if (mask != 0) return offset + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    for (; offset < end; offset += kWord) {
        const std::uint64_t w = load_word(text.data(), offset);
        // The test may fire for a byte above a real '@' (a borrow), never for a word without
        // one; the byte loop settles the exact offset.
        if ((~w & ((w ^ kAtPattern) - kUnits) & kHighBits) == 0) continue;
        for (std::size_t k = offset; k < offset + kWord; ++k) {
            if (byte_at(text, k) == kAt) return k;
        }
    }
    for (offset = end; offset < text.size(); ++offset) {
        if (byte_at(text, offset) == kAt) return offset;
    }
    return std::nullopt;
}

bool contains_dot(std::string_view bytes) noexcept {
    if (bytes.size() > kDotLoopMax) {
        return std::memchr(bytes.data(), '.', bytes.size()) != nullptr;
    }
    for (const char c : bytes) {
        if (c == '.') return true;
    }
    return false;
}

bool long_ascii_check(std::string_view text) noexcept {
    if (count_at_signs(text) != 1) return false;
    const std::optional<std::size_t> at = find_at_sign(text);
    // count_at_signs saw exactly one '@', so the search finds it; refusing keeps the
    // noexcept promise should the two ever disagree.
    if (!at) return false;
    const std::size_t p = *at;
    if (p == 0 || p == text.size() - 1) return false;
    return contains_dot(text.substr(p + 1));
}

}  // namespace quillet
