// The rules of a domain name's labels, stated once for every reading of a name: the name as
// written (domain/ascii_name.cpp) and the labels its IDNA conversion settles
// (domain/idna_name_rules.cpp). Their mask form is domain/label_rules_by_mask.h.
#pragma once

#include <cstddef>
#include <optional>

#include "error_kind.h"
#include "rules/limits.h"

namespace quillet {

// The first rule a label of `size` bytes breaks, in the order they are checked: empty
// (ConsecutiveDots), longer than 63 bytes or with a hyphen first or last (InvalidDomain), a
// byte other than a letter, digit or hyphen (InvalidCharacter). `edged_with_hyphen()` is
// asked only of a label that is not empty.
template <class EdgedWithHyphen>
constexpr std::optional<ValidationErrorKind> label_fault(std::size_t size,
                                                         EdgedWithHyphen edged_with_hyphen,
                                                         bool only_letters_digits_hyphens) {
    if (size == 0) return ValidationErrorKind::ConsecutiveDots;
    if (size > kMaxLabelSize || edged_with_hyphen()) return ValidationErrorKind::InvalidDomain;
    if (!only_letters_digits_hyphens) return ValidationErrorKind::InvalidCharacter;
    return std::nullopt;
}

// Whether a name of `labels` labels breaks a rule of the whole name: it needs a dot (two
// labels or more) and a byte other than a digit (digits and dots alone are an unbracketed
// IPv4 address, never a name). Both are InvalidDomain.
constexpr bool breaks_name_rule(std::size_t labels, bool has_non_digit) noexcept {
    return labels < 2 || !has_non_digit;
}

}  // namespace quillet
