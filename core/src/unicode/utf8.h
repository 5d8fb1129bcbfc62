// Strict UTF-8 decoding and encoding between address text and code points.
#pragma once

#include <string>
#include <string_view>

namespace quillet::unicode {

// Appends the code points of `text` to `out`. Returns false, with `out` in an unspecified
// state, on any ill-formed sequence: truncated, overlong, a surrogate, or above U+10FFFF.
// Reads only inside `text`.
bool decode_utf8(std::string_view text, std::u32string& out);

// Appends the UTF-8 form of a valid scalar value to `out`.
void append_utf8(char32_t code_point, std::string& out);

}  // namespace quillet::unicode
