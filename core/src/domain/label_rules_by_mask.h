// The label rules of a short plain-ASCII name decided from the byte classes of a text that
// holds it, for the checks that classify a whole address at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "simd/byte_classes.h"

namespace quillet {

// Where the labels of the name from `start` to `end` - 1 (start < end <= kMaskWidth) of a text
// begin and end, from the dots among the text's byte classes, bit k for byte k.
struct LabelBounds {
    std::uint64_t name;    // the name's bytes
    std::uint64_t dots;    // its dots
    std::uint64_t starts;  // the first byte of each label; the dot after an empty one
    std::uint64_t ends;    // the last byte of each label; the dot before an empty one

    LabelBounds(const ChunkBits& classes, std::size_t start, std::size_t end) noexcept
        : name(bit_range(start, end)),
          dots(classes.dot & name),
          starts(((dots << 1) | (std::uint64_t{1} << start)) & name),
          ends(((dots >> 1) | (std::uint64_t{1} << (end - 1))) & name) {}

    // The labels with hyphens in their third and fourth places, which may be ACE labels for
    // IDNA to decode: the classes cannot tell the "xn" before them.
    std::uint64_t ace_shaped(const ChunkBits& classes) const noexcept {
        return (starts << 2) & classes.hyphen & (classes.hyphen >> 1);
    }
};

// Whether the plain-ASCII name from `start` to `end` - 1 (end <= kMaskWidth) of `text`, whose bytes
// have the classes `classes`, clearly passes the label rules: labels of letters, digits and
// inner hyphens, none empty, two or more, the last ending in a letter, so that the name is
// no dotted number. Unless `ace_labels_plain`, also no label with hyphens in its third and
// fourth places, which may make an ACE label for IDNA to decode. False leaves the verdict to
// a full scan; labels within kMaskWidth bytes are within their 63-byte limit.
inline bool name_passes_at_a_glance(const ChunkBits& classes, std::string_view text,
                                    std::size_t start, std::size_t end,
                                    bool ace_labels_plain) noexcept {
    const LabelBounds labels(classes, start, end);
    const std::uint64_t edges = labels.starts | labels.ends;
    std::uint64_t broken =
        (labels.name & ~classes.label) | (labels.dots & edges) | (classes.hyphen & edges);
    if (!ace_labels_plain) broken |= labels.ace_shaped(classes);
    const unsigned folded = byte_at(text, end - 1) | 0x20u;
    return broken == 0 && labels.dots != 0 && folded >= 'a' && folded <= 'z';
}

}  // namespace quillet
