// Punycode (RFC 3492): the encoding of a label's code points into the letters, digits and
// hyphens that a DNS label may hold. The "xn--" prefix is the caller's business.
#pragma once

#include <string>
#include <string_view>

namespace quillet::unicode {

// Appends the Punycode form of `label` (Unicode scalar values) to `out`. Returns false,
// with `out` in an unspecified state, only when a delta outgrows 64 bits, which takes a
// label of billions of code points.
bool punycode_encode(std::u32string_view label, std::string& out);

// Appends the code points that `encoded` stands for to `out`. Digits are read in either
// letter case. Returns false, with `out` in an unspecified state, on a byte above 0x7F, a
// character that is no digit after the last hyphen, a number cut short, or a result that
// is no Unicode scalar value (above U+10FFFF, or a surrogate).
bool punycode_decode(std::string_view encoded, std::u32string& out);

}  // namespace quillet::unicode
