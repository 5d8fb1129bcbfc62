// UTS #46 ToASCII with the one profile the domain check uses: nontransitional processing,
// CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, CheckHyphens off (so no decoded
// label may begin with "xn--"), VerifyDnsLength off (empty labels and any length pass).
#pragma once

#include <string>
#include <string_view>

namespace quillet::unicode {

// Appends the ASCII form of `name` to `out`: every code point mapped, the whole text put
// into NFC, split into labels at U+002E, "xn--" labels decoded and checked, every label
// checked against the validity criteria, and each non-ASCII label written as "xn--" and its
// Punycode. Returns false, with `out` in an unspecified state, at the first error of any
// kind, ill-formed UTF-8 included. Reads only inside `name`.
bool to_ascii(std::string_view name, std::string& out);

}  // namespace quillet::unicode
