// Byte classes as bit masks: bit k of a mask describes byte k of a chunk. With every class of
// a chunk in a few registers, a check becomes a handful of bitwise operations instead of a
// branch per byte. The kernels fill the masks, each with its own instructions
// (simd/kernels/).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillet {

// How many bytes one class mask describes: one bit each of a 64-bit word. A text of at most
// this many bytes is classified whole into one set of masks (classify_short_text), and the
// rules that read such masks apply to no longer text.
inline constexpr std::size_t kMaskWidth = 64;

// The classes of one chunk of at most kMaskWidth bytes, bit k for the chunk's byte k.
struct ChunkBits {
    std::uint64_t at;      // '@'
    std::uint64_t dot;     // '.'
    std::uint64_t hyphen;  // '-'
    std::uint64_t high;    // 0x80 and above
    std::uint64_t local;   // is_local_byte, and '.'
    std::uint64_t label;   // is_label_byte, and '.'
};

// The bits from `begin` to `end` - 1, begin < end <= kMaskWidth: the bytes of one part of a
// chunk.
constexpr std::uint64_t bit_range(std::size_t begin, std::size_t end) noexcept {
    const std::uint64_t below_end =
        end == kMaskWidth ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
    return below_end & (~std::uint64_t{0} << begin);
}

// The classes of two pieces of one text side by side: `low` for the bytes from 0, `high` for
// the bytes from `offset` on. Where the pieces overlap, both hold the same bits.
[[gnu::always_inline]] constexpr ChunkBits join_chunks(const ChunkBits& low, const ChunkBits& high,
                                                       std::size_t offset) noexcept {
    return {low.at | (high.at << offset),         low.dot | (high.dot << offset),
            low.hyphen | (high.hyphen << offset), low.high | (high.high << offset),
            low.local | (high.local << offset),   low.label | (high.label << offset)};
}

// The same masks for a whole text of up to 256 bytes, bit i of word i / kMaskWidth for byte i.
struct TextClasses {
    static constexpr std::size_t kMaxSize = 256;
    using Mask = std::array<std::uint64_t, kMaxSize / kMaskWidth>;

    Mask at{}, dot{}, hyphen{}, high{}, local{}, label{};

    static constexpr bool is_set(const Mask& mask, std::size_t offset) noexcept {
        return offset < kMaxSize && ((mask[offset / kMaskWidth] >> (offset % kMaskWidth)) & 1) != 0;
    }
};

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
