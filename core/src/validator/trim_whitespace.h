// Text operations shared by full validation and the fast check.
#pragma once

#include <string_view>

namespace quillet {

// The text without leading and trailing characters of the Unicode White_Space property
// (25 code points). Returns a view into `text`; a text of whitespace only gives an empty
// view. `text` must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text) noexcept;

// True when every byte is below 0x80; true for an empty text.
bool is_all_ascii(std::string_view bytes) noexcept;

}  // namespace quillet
