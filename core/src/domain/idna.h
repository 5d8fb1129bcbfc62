// UTS #46 ToASCII with the one profile the domain check uses: nontransitional, CheckBidi
// and CheckJoiners on, no STD3 rules, and no hyphen or DNS-length checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The ASCII form of `name` (valid UTF-8), or nothing when the conversion reports an error.
// A plain-ASCII name without a label beginning "xn--" is only lower-cased; anything else
// goes through idna_to_ascii_full.
std::optional<std::string> idna_to_ascii(std::string_view name);

// The same conversion, always through the full UTS #46 processor. Kept apart so the
// shortcut of idna_to_ascii can be proven equal to it.
std::optional<std::string> idna_to_ascii_full(std::string_view name);

}  // namespace quillet
