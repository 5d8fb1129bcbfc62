// The local-part rules of characters and dots as bit tests on the byte classes of a text that
// holds the part, for the checks that classify a whole address at once: the mask form of the
// walk in validator/local_characters.cpp, which states the rules. Every byte is tested in a few
// word operations, with no branch per byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/byte_classes.h"

namespace quillet {

// Each '.' right after another, from the dots of a text: bit k when bytes k - 1 and k are dots.
constexpr std::uint64_t doubled_dots(std::uint64_t dots) noexcept { return dots & (dots << 1); }

// The dots of the local part from `begin` to `end` - 1 (begin < end <= kMaskWidth) that break
// a dot rule, given its dots alone: the first byte, the last byte, or right after another '.'.
constexpr std::uint64_t misplaced_local_dots(std::uint64_t dots, std::size_t begin,
                                             std::size_t end) noexcept {
    const std::uint64_t edges = (std::uint64_t{1} << begin) | (std::uint64_t{1} << (end - 1));
    return (dots & edges) | doubled_dots(dots);
}

// Whether the local part from `begin` to `end` - 1 (end <= kMaskWidth) of a text whose bytes
// have the classes `classes` passes the rules of characters and dots: not empty, every byte a
// '.' or in the local set, or 0x80 and above when `allow_non_ascii`, and no '.' first, last or
// right after another. A caller that narrows code units to bytes (a non-ASCII unit as 0x80)
// gets the rules per character. The part's 64-byte limit is the caller's.
[[gnu::always_inline]] inline bool local_part_passes_by_mask(const ChunkBits& classes,
                                                             std::size_t begin, std::size_t end,
                                                             bool allow_non_ascii) noexcept {
    if (begin == end) return false;
    const std::uint64_t local = bit_range(begin, end);
    const std::uint64_t allowed = classes.local | (allow_non_ascii ? classes.high : 0);
    return ((local & ~allowed) | misplaced_local_dots(classes.dot & local, begin, end)) == 0;
}

}  // namespace quillet
