// The closed set of reasons why full validation rejects an address.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace quillet {

enum class ValidationErrorKind : std::uint8_t {
    Empty,             // nothing left after trimming, or nothing before the '@'
    MissingAt,         // no '@' at all
    TooManyAt,         // a second '@' after the first
    LeadingDot,        // local part starts with '.'
    TrailingDot,       // local part ends with '.'
    ConsecutiveDots,   // ".." in the local part, or an empty domain label
    LocalTooLong,      // local part over 64 bytes
    DomainTooLong,     // domain name over 253 bytes
    InvalidDomain,     // the domain check refused the domain
    InvalidCharacter,  // a byte or code point outside the allowed sets
    Invalid,           // exists for completeness; no check produces it
};

// The fixed English message of a kind; never allocates. A value outside the enumeration
// throws InternalFault.
std::string_view message(ValidationErrorKind kind);

// Writes exactly the message: no prefix, no newline.
std::ostream& operator<<(std::ostream& out, ValidationErrorKind kind);

}  // namespace quillet
