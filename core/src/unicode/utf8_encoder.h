// The UTF-8 form of a run of code units as a str stores its characters: one byte (up to
// U+00FF), two bytes (up to U+FFFF) or four bytes per character; written, or only measured.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "unicode/code_point_access.h"

namespace quillet::unicode {

// The most UTF-8 bytes one code unit of this width can take: U+00FF takes two, U+FFFF three.
template <class Unit>
inline constexpr std::size_t kMaxUtf8PerUnit = sizeof(Unit) == 1   ? 2
                                               : sizeof(Unit) == 2 ? 3
                                                                   : 4;

// Bytes past the end of a form that a writer of it may put, within the room its units
// bound: writers store whole words and move on by the size of what they hold.
inline constexpr std::size_t kUtf8Overrun = 8;

// Writes the UTF-8 form of `length` units to `out` and returns the end of what it wrote; null
// when a unit is a lone surrogate (what was written is then of no use). One pass, with only
// the forms a unit of this width can take. `out` has room for length * kMaxUtf8PerUnit<Unit>
// bytes, or for the form's utf8_size and kUtf8Overrun bytes more: a one-byte unit is written
// two bytes at a time.
template <class Unit>
char* write_utf8(const Unit* units, std::size_t length, char* out) noexcept {
    bool surrogate = false;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t c = units[i];
        if constexpr (sizeof(Unit) == 1) {
            // Both bytes of the two-byte form are always written and the second kept only
            // when needed, so nothing branches on the character.
            const bool two = c >= 0x80;
            out[0] = static_cast<char>(two ? 0xC0 | (c >> 6) : c);
            out[1] = static_cast<char>(0x80 | (c & 0x3F));
            out += 1 + static_cast<std::size_t>(two);
        } else if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            out[0] = static_cast<char>(0xC0 | (c >> 6));
            out[1] = static_cast<char>(0x80 | (c & 0x3F));
            out += 2;
        } else if (sizeof(Unit) == 2 || c < 0x10000) {
            surrogate |= is_surrogate(c);
            out[0] = static_cast<char>(0xE0 | (c >> 12));
            out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (c & 0x3F));
            out += 3;
        } else {
            out[0] = static_cast<char>(0xF0 | (c >> 18));
            out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[3] = static_cast<char>(0x80 | (c & 0x3F));
            out += 4;
        }
    }
    return surrogate ? nullptr : out;
}

// Bytes of the UTF-8 form of `length` units, for a text too long to write at its bound
// first; `surrogate` is set when one of them is a lone surrogate. Counted in blocks whose sum
// fits 32 bits, so the loop runs as wide vector operations over very long strings.
template <class Unit>
std::size_t utf8_size(const Unit* units, std::size_t length, bool& surrogate) noexcept {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    std::size_t size = length;
    std::uint32_t seen_surrogate = 0;
    for (std::size_t start = 0; start < length; start += kBlock) {
        const std::size_t end = std::min(length, start + kBlock);
        std::uint32_t extra = 0;
        for (std::size_t i = start; i < end; ++i) {
            const std::uint32_t c = units[i];
            extra += (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
            seen_surrogate |= is_surrogate(c);
        }
        size += extra;
    }
    surrogate = seen_surrogate != 0;
    return size;
}

// Bytes of the UTF-8 form of `units`, none of them a surrogate.
template <class Unit>
std::size_t utf8_size(std::span<const Unit> units) noexcept {
    bool surrogate = false;
    return utf8_size(units.data(), units.size(), surrogate);
}

// Whether the UTF-8 form of `units` takes `limit` bytes at most, or `limit` at least. The
// number of units mostly settles it: every unit takes one byte at least and
// kMaxUtf8PerUnit at most. Only otherwise are the bytes counted.
template <class Unit>
bool at_most_bytes(std::span<const Unit> units, std::size_t limit) noexcept {
    return units.size() * kMaxUtf8PerUnit<Unit> <= limit || utf8_size(units) <= limit;
}

template <class Unit>
bool at_least_bytes(std::span<const Unit> units, std::size_t limit) noexcept {
    return units.size() >= limit || utf8_size(units) >= limit;
}

}  // namespace quillet::unicode
