// The rules of a domain name stated one at a time, each in its plainest form: the
// reference that the core's one-pass checks (domain/ascii_name.h) and its route without
// IDNA for plain-ASCII names are held to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error_kind.h"
#include "outcome.h"

namespace quillet {

// The label rules on the labels of an ASCII name, in order; the first label that breaks one
// decides: empty (ConsecutiveDots), longer than 63 bytes or edged with a hyphen
// (InvalidDomain), holding a byte other than a letter, digit or hyphen (InvalidCharacter).
std::optional<ValidationErrorKind> check_labels(std::string_view ascii) noexcept;

// Whether `name` holds nothing but digits and dots: an unbracketed IPv4 address, never a
// name. Empty labels count as numeric, so a name of dots alone is refused before the
// empty-label rule.
bool is_dotted_number(std::string_view name) noexcept;

// The name path of validate_domain (length limit, IDNA conversion, then the label rules)
// always through the full IDNA conversion, even for a plain-ASCII name. validate_domain
// settles plain-ASCII names without IDNA; this is what it must agree with.
Outcome<std::string> validate_domain_name_through_idna(std::string_view name);

}  // namespace quillet
