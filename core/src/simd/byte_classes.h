// Byte classes of a whole short text as bit masks, 16 bytes at a time: bit i of a mask
// describes the byte at offset i. With every class of a text in a few registers, a check
// becomes a handful of bitwise operations instead of a branch per byte.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

// Longest text that classify_bytes accepts: four 64-bit masks.
inline constexpr std::size_t kMaxClassifiedLength = 256;

struct ByteClasses {
    using Mask = std::array<std::uint64_t, kMaxClassifiedLength / 64>;

    Mask at{};       // '@'
    Mask dot{};      // '.'
    Mask hyphen{};   // '-'
    Mask high{};     // 0x80 and above
    Mask local{};    // letters, digits, '.' and ! # $ % & ' * + - / = ? ^ _ ` { | } ~
    Mask label{};    // letters, digits, '-' and '.'
};

// Classifies the first kMaxClassifiedLength bytes of `text` (callers pass no longer text).
// Bits at offsets at or beyond text.size() are zero in every mask. Reads no byte outside
// the text.
ByteClasses classify_bytes(std::string_view text) noexcept;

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

constexpr bool is_set(const ByteClasses::Mask& mask, std::size_t offset) noexcept {
    return ((mask[offset / 64] >> (offset % 64)) & 1) != 0;
}

constexpr bool any(const ByteClasses::Mask& mask) noexcept {
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

// Number of set bits.
constexpr std::size_t count(const ByteClasses::Mask& mask) noexcept {
    std::size_t total = 0;
    for (const std::uint64_t word : mask) total += static_cast<std::size_t>(std::popcount(word));
    return total;
}

// Offset of the lowest set bit; kMaxClassifiedLength when none is set.
constexpr std::size_t first_set(const ByteClasses::Mask& mask) noexcept {
    for (std::size_t k = 0; k < mask.size(); ++k) {
        if (mask[k] != 0) return k * 64 + static_cast<std::size_t>(std::countr_zero(mask[k]));
    }
    return kMaxClassifiedLength;
}

}  // namespace quillet
