// Punycode (RFC 3492): the encoding of a label's code points into the letters, digits and
// hyphens that a DNS label may hold. The "xn--" prefix is the caller's business.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::unicode {

// Appends the Punycode form of `label` (Unicode scalar values) to `out`. Returns false,
// with `out` in an unspecified state, only when a delta outgrows 64 bits, which takes a
// label of billions of code points.
bool punycode_encode(std::u32string_view label, std::string& out);

// Writes the Punycode form of `label` to the start of `out` and returns its size; nothing
// when it does not fit in `out` (or a delta outgrows 64 bits).
std::optional<std::size_t> punycode_encode(std::u32string_view label, std::span<char> out);

// The size of what punycode_encode writes for `label`, found by running the encoder
// without writing; nothing when a delta outgrows 64 bits.
std::optional<std::size_t> punycode_size(std::u32string_view label);

// An upper bound of that size, without encoding: for a label of `code_points` code points,
// `basic` of them below U+0080 and the others from `smallest` to `largest`. Within a digit or
// two per non-basic code point of the size for short labels of one script, which is all a
// check against a length limit needs.
std::size_t punycode_size_bound(std::size_t code_points, std::size_t basic, char32_t smallest,
                                char32_t largest) noexcept;

// Appends the code points that `encoded` stands for to `out`. Digits are read in either
// letter case. Returns false, with `out` in an unspecified state, on a byte above 0x7F, a
// character that is no digit after the last hyphen, a number cut short, or a result that
// is no Unicode scalar value (above U+10FFFF, or a surrogate).
bool punycode_decode(std::string_view encoded, std::u32string& out);

// The same for an encoded label held as code points, as a name is after mapping; a code
// point above U+007F in it is an error like a byte above 0x7F.
bool punycode_decode(std::u32string_view encoded, std::u32string& out);

}  // namespace quillet::unicode
