// Reading text as code points in either of the two forms it reaches the checks in: UTF-8
// bytes, or the code units of a Python str, each one whole code point (Latin-1, UCS-2 or
// UCS-4 storage). A loop written against these reads both forms alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "unicode/utf8.h"

namespace quillet::unicode {

// The unit at `pos`: a byte as 0..255, or a code unit's value.
constexpr char32_t unit_at(std::string_view text, std::size_t pos) noexcept {
    return static_cast<unsigned char>(text[pos]);
}

template <class Unit>
constexpr char32_t unit_at(std::span<const Unit> units, std::size_t pos) noexcept {
    return units[pos];
}

constexpr bool is_surrogate(char32_t c) noexcept { return (c & 0xFFFFF800) == 0xD800; }

// Whether one of `units` is a surrogate; a one-byte unit never is.
template <class Unit>
constexpr bool holds_surrogate(std::span<const Unit> units) noexcept {
    if constexpr (sizeof(Unit) == 1) {
        return false;
    } else {
        bool seen = false;
        for (const Unit unit : units) seen |= is_surrogate(unit);
        return seen;
    }
}

// The bytes of a code point's UTF-8 form.
constexpr std::size_t utf8_length(char32_t c) noexcept {
    return 1 + static_cast<std::size_t>(c >= 0x80) + static_cast<std::size_t>(c >= 0x800) +
           static_cast<std::size_t>(c >= 0x10000);
}

}  // namespace quillet::unicode
