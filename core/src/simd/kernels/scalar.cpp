// The portable kernel: plain C++ on 64-bit words, for every processor. It is the one kernel
// of a build without vector instructions (QUILLET_SIMD=OFF, or a processor other than x86-64).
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

namespace quillet::kernels::scalar {
namespace {

constexpr std::uint64_t kUnits = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLow7Bits = 0x7F7F7F7F7F7F7F7FULL;

// The high bit of each byte of `word` that equals `byte`. Exact: no carry crosses a byte.
constexpr std::uint64_t equal_bytes(std::uint64_t word, unsigned char byte) noexcept {
    const std::uint64_t x = word ^ (kUnits * byte);
    return ~(((x & kLow7Bits) + kLow7Bits) | x) & kHighBits;
}

// The high bits of the eight bytes gathered into bits 0..7: bit k for byte k.
constexpr std::uint64_t gather_high_bits(std::uint64_t high_bits) noexcept {
    return ((high_bits >> 7) * 0x0102040810204080ULL) >> 56;
}

static_assert(gather_high_bits(0x8000000000000080ULL) == 0x81);
static_assert(gather_high_bits(equal_bytes(0x4041402E40FF0040ULL, '@')) == 0b10101001);

}  // namespace

struct Target {
    static constexpr std::string_view kName = "scalar";
    static constexpr std::size_t kWidth = 8;
    static constexpr auto* kWriteUcs2AsUtf8 = &unicode::write_utf8<std::uint16_t>;

    template <bool Sets>
    static ChunkBits classify_word(std::uint64_t word, const unsigned char* bytes,
                                   std::size_t n) noexcept {
        ChunkBits bits{};
        bits.at = gather_high_bits(equal_bytes(word, '@'));
        bits.dot = gather_high_bits(equal_bytes(word, '.'));
        bits.high = gather_high_bits(word & kHighBits);
        if constexpr (Sets) {
            bits.hyphen = gather_high_bits(equal_bytes(word, '-'));
            // The sets by table, one byte at a time: no word trick tests them cheaply.
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint8_t classes = kByteClass[bytes[k]];
                bits.local |= std::uint64_t{(classes & (kLocalByte | kDotByte)) != 0} << k;
                bits.label |= std::uint64_t{(classes & (kLabelByte | kDotByte)) != 0} << k;
            }
        }
        return bits;
    }

    template <bool Sets>
    [[gnu::always_inline]] static ChunkBits classify(const unsigned char* bytes) noexcept {
        return classify_word<Sets>(load_le(bytes, kWidth), bytes, kWidth);
    }

    static constexpr std::size_t kPiece = kWidth;

    template <bool Sets>
    [[gnu::always_inline]] static ChunkBits classify_piece(const unsigned char* bytes) noexcept {
        return classify<Sets>(bytes);
    }

    // The zero padding is no '@', '.', '-' or high byte, and the sets are read for the n
    // bytes only, so every bit from n upward stays zero.
    template <bool Sets>
    [[gnu::always_inline]] static ChunkBits classify_short(const unsigned char* bytes,
                                                           std::size_t n) noexcept {
        return classify_word<Sets>(load_padded16(bytes, n).low, bytes, n);
    }
};

#include "simd/kernels/generic.h"

}  // namespace quillet::kernels::scalar
