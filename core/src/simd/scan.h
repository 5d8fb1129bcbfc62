// Word-at-a-time scans over an address text. None allocates, fails or reads outside the
// text: a word is read only at an offset with offset + 8 <= size.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillet {

// No whole word holds a byte >= 0x80 and every tail byte (the last size % 8) is in
// 0x20..0x7F. Control bytes inside whole words pass.
bool ascii_prescan(std::string_view text) noexcept;

// Number of '@' bytes in the whole text.
std::size_t count_at_signs(std::string_view text) noexcept;

// Offset of the first '@', if any.
std::optional<std::size_t> find_at_sign(std::string_view text) noexcept;

// Whether some byte is '.'.
bool contains_dot(std::string_view bytes) noexcept;

// Verdict for a text of 32 bytes or more that passed ascii_prescan: exactly one '@', not
// first or last, and a '.' after it.
bool long_ascii_check(std::string_view text) noexcept;

}  // namespace quillet
