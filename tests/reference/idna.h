// UTS #46 ToASCII with the one profile the domain check uses: nontransitional, CheckBidi
// and CheckJoiners on, no STD3 rules, and no hyphen or DNS-length checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The ASCII form of `name` through the UTS #46 processor, or nothing when the conversion
// reports an error (ill-formed UTF-8 included). Plain-ASCII names never need it: the domain
// check settles them itself (domain/ascii_name.h).
std::optional<std::string> idna_to_ascii(std::string_view name);

}  // namespace quillet
