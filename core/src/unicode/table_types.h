// Row types of the generated Unicode tables and the two-stage lookup they share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet::unicode::generated {

struct IdnaRow {
    std::uint8_t status;  // IdnaStatus
    std::uint16_t replacement_offset;
    std::uint8_t replacement_length;
};

struct CharClass {
    std::uint8_t bidi;     // BidiClass
    std::uint8_t joining;  // JoiningType
    std::uint8_t mark;
    std::uint8_t combining_class;
    std::uint8_t nfc_quick_check;  // NfcQuickCheck
};

struct Decomposition {
    std::uint16_t offset;
    std::uint8_t length;
};

struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Stage 1 holds, for each block of 2^shift code points, the block's index among the distinct
// blocks that stage 2 lists. `code_point` must be at most kMaxCodePoint.
template <typename Index, std::size_t IndexCount, typename Value, std::size_t ValueCount>
constexpr Value two_stage_lookup(const Index (&stage1)[IndexCount],
                                 const Value (&stage2)[ValueCount], int shift,
                                 char32_t code_point) noexcept {
    static_assert(IndexCount > 0 && ValueCount > 0);
    const std::size_t block = stage1[code_point >> shift];
    const std::size_t mask = (std::size_t{1} << shift) - 1;
    return stage2[(block << shift) | (code_point & mask)];
}

}  // namespace quillet::unicode::generated
