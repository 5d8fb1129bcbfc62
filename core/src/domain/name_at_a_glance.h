// The label rules of a short plain-ASCII name decided from the byte classes of a text that
// holds it, for the checks that classify a whole address at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "simd/byte_classes.h"

namespace quillet {

// Whether the plain-ASCII name from `start` to `end` - 1 (end <= 64) of `text`, whose bytes
// have the classes `classes`, clearly passes the label rules: labels of letters, digits and
// inner hyphens, none empty, two or more, the last ending in a letter, so that the name is
// no dotted number. Unless `ace_labels_plain`, also no label with hyphens in its third and
// fourth places, which may make an ACE label for IDNA to decode. False leaves the verdict to
// a full scan; labels within 64 bytes are within their limit.
inline bool name_passes_at_a_glance(const ChunkBits& classes, std::string_view text,
                                    std::size_t start, std::size_t end,
                                    bool ace_labels_plain) noexcept {
    const std::uint64_t name = bit_range(start, end);
    const std::uint64_t dots = classes.dot & name;
    const std::uint64_t starts = ((dots << 1) | (std::uint64_t{1} << start)) & name;
    const std::uint64_t ends = ((dots >> 1) | (std::uint64_t{1} << (end - 1))) & name;
    std::uint64_t broken =
        (name & ~classes.label) | (dots & (starts | ends)) | (classes.hyphen & (starts | ends));
    if (!ace_labels_plain) broken |= (starts << 2) & classes.hyphen & (classes.hyphen >> 1);
    const unsigned folded = byte_at(text, end - 1) | 0x20u;
    return broken == 0 && dots != 0 && folded >= 'a' && folded <= 'z';
}

}  // namespace quillet
