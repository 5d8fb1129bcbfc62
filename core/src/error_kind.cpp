/*
 * Turns a rejection kind into its fixed English sentence, either as a view or written to a stream.
 * Both ways go through the one switch in message, so the texts cannot differ.
 */
#include "error_kind.h"

#include <ostream>

#include "internal_fault.h"

namespace quillet {

std::string_view message(ValidationErrorKind kind) {
    // Without a default case, compilers that check enum switches can warn when a new kind has no
    // text here.
    switch (kind) {
        case ValidationErrorKind::Empty: return "The email address is empty";
        case ValidationErrorKind::MissingAt: return "The email address is missing an '@' sign";
        case ValidationErrorKind::TooManyAt: return "The email address has too many '@' signs";
        case ValidationErrorKind::LeadingDot: return "The email address cannot start with a period";
        case ValidationErrorKind::TrailingDot: return "The email address cannot end with a period";
        case ValidationErrorKind::ConsecutiveDots:
            return "The email address cannot have two periods in a row";
        case ValidationErrorKind::LocalTooLong: return "The local part (before '@') is too long";
        case ValidationErrorKind::DomainTooLong: return "The domain is too long";
        case ValidationErrorKind::InvalidDomain: return "The domain is not valid";
        case ValidationErrorKind::InvalidCharacter: return "Invalid character in the email address";
        case ValidationErrorKind::Invalid: return "The email address is not valid";
    }
    // Reached only by a value that names no enumerator, such as one cast from a stray integer.
    throw InternalFault("ValidationErrorKind outside its eleven values");
}

// For such a value message throws before anything is written to `out`.
std::ostream& operator<<(std::ostream& out, ValidationErrorKind kind) {
    return out << message(kind);
}

}  // namespace quillet
