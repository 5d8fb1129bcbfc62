// Text operations shared by full validation and the fast check.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "unicode/white_space.h"

namespace quillet {

// The text without leading and trailing characters of the Unicode White_Space property
// (25 code points). Returns a view into `text`; a text of whitespace only gives an empty
// view. `text` must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text) noexcept;

// Where the same trim leaves the code units of a str, one code point each: the units from
// `begin` to `end` - 1 (begin == end for whitespace alone). Nothing to decode, so it reads the
// property of each unit straight away.
struct TrimmedRange {
    std::size_t begin;
    std::size_t end;
};

template <class Unit>
constexpr TrimmedRange trim_whitespace_units(std::span<const Unit> units) noexcept {
    std::size_t begin = 0;
    std::size_t end = units.size();
    while (begin < end && unicode::is_white_space(units[begin])) ++begin;
    while (end > begin && unicode::is_white_space(units[end - 1])) --end;
    return {begin, end};
}

// True when every byte is below 0x80; true for an empty text.
bool is_all_ascii(std::string_view bytes) noexcept;

}  // namespace quillet
