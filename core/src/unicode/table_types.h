// Row types of the generated Unicode tables and the two-stage lookup they share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet::unicode::generated {

struct IdnaRow {
    std::uint8_t status;  // IdnaStatus
    std::uint16_t replacement_offset;
    std::uint8_t replacement_length;
    // Facts of what the code point puts into the mapped name (itself when valid or a
    // deviation, its replacement when mapped, nothing otherwise), so that the mapping pass
    // learns them from this one row: the combining classes of the first and last code point
    // put there, and the kOutput* flags.
    std::uint8_t output_first_combining_class;
    std::uint8_t output_last_combining_class;
    std::uint8_t output_flags;
};

// Every code point put there passes the NFC quick check, in canonical order among themselves.
inline constexpr std::uint8_t kOutputNfcQuick = 1;
// One of them has the bidi class R, AL or AN.
inline constexpr std::uint8_t kOutputRightToLeft = 2;
// One of them is U+200C or U+200D.
inline constexpr std::uint8_t kOutputJoiner = 4;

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
