// Byte classes of a whole short text as bit masks: bit i of a mask describes the byte at
// offset i. With every class of a text in a few registers, a check becomes a handful of
// bitwise operations instead of a branch per byte. The kernels fill the masks, each with its
// own instructions (simd/kernels/); the helpers here read them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillet {

// Masks of `Words` 64-bit words: texts of up to 64 * Words bytes.
template <std::size_t Words>
struct ByteClasses {
    using Mask = std::array<std::uint64_t, Words>;

    Mask at{};      // '@'
    Mask dot{};     // '.'
    Mask hyphen{};  // '-'
    Mask high{};    // 0x80 and above
    Mask local{};   // is_local_byte, and '.'
    Mask label{};   // is_label_byte, and '.'
};

// The classes of one chunk of at most 64 bytes, bit k for the chunk's byte k.
struct ChunkBits {
    std::uint64_t at, dot, hyphen, high, local, label;
};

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

// Up to 8 bytes read as a little-endian word, zero above them: byte k in bits 8k..8k+7.
// memcpy keeps the loads free of alignment and aliasing assumptions.
inline std::uint64_t load_le(const unsigned char* bytes, std::size_t n) noexcept {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, n);
    } else {
        for (std::size_t k = 0; k < n; ++k) word |= std::uint64_t{bytes[k]} << (8 * k);
    }
    return word;
}

// The first n < 16 bytes, zero-padded to 16, as two little-endian words. Two loads that
// overlap in the middle replace a copy of a variable length: every read stays inside the n
// bytes.
struct Padded16 {
    std::uint64_t low, high;
};

inline Padded16 load_padded16(const unsigned char* bytes, std::size_t n) noexcept {
    if (n > 8) {
        // The last 8 bytes, shifted down so that byte 8 of the text lands in bits 0..7.
        return {load_le(bytes, 8), load_le(bytes + n - 8, 8) >> (8 * (16 - n))};
    }
    if (n >= 4) {
        const std::uint64_t last4 = load_le(bytes + n - 4, 4);
        return {load_le(bytes, 4) | ((last4 >> (8 * (8 - n))) << 32), 0};
    }
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < n; ++k) word |= std::uint64_t{bytes[k]} << (8 * k);
    return {word, 0};
}

}  // namespace quillet
