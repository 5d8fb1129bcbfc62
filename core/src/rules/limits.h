// The length limits of an address, in bytes, shared by full validation, the domain check
// and the fast checks.
#pragma once

#include <cstddef>

namespace quillet {

// Longest local part: the most a mail server must accept for a mailbox name.
inline constexpr std::size_t kMaxLocalPartSize = 64;

// Longest domain name: 255 octets on the wire, less the length byte of the first label and
// the terminating root label, leaves 253 characters of dotted text.
inline constexpr std::size_t kMaxDomainSize = 253;

// Longest label: the six bits of a DNS label's length byte.
inline constexpr std::size_t kMaxLabelSize = 63;

// Longest whole address the fast checks accept: a forward path holds at most 256 bytes,
// two of which are its angle brackets.
inline constexpr std::size_t kMaxAddressSize = 254;

// Shortest text the fast checks consider: one byte before the '@' and one after it.
inline constexpr std::size_t kMinAddressSize = 3;

// Shortest domain the fast checks consider: a label, a dot and a label.
inline constexpr std::size_t kMinDomainSize = 3;

}  // namespace quillet
