// Parsers for the contents of bracketed address literals. Only acceptance matters: the
// parsed value is never needed, so nothing is built.
#pragma once

#include <string_view>

namespace quillet {

// Dotted-quad IPv4: four decimal numbers 0..255 of one to three digits, no leading zero
// on a number of two or three digits, separated by single dots, nothing else.
bool is_ipv4_address(std::string_view text) noexcept;

// IPv6 text form without zone or brackets: eight groups of one to four hex digits, or six
// groups and a dotted quad, with at most one "::" standing for one or more zero groups.
bool is_ipv6_address(std::string_view text) noexcept;

}  // namespace quillet
