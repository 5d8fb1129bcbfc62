/*
 * Walks an ASCII name label by label up to the first broken rule, recognises names made of digits
 * and dots, and passes names within the length limit to the IDNA conversion. The functions share
 * no state and do not call one another.
 */
#include "reference/domain_name.h"

#include <cstddef>

#include "domain/idna_name_rules.h"
#include "rules/character_sets.h"
#include "rules/limits.h"

namespace quillet {

std::optional<ValidationErrorKind> check_labels(std::string_view ascii) noexcept {
    while (true) {
        // Labels are a few bytes long: a plain loop finds the dot sooner than a call to memchr.
        std::size_t dot = 0;
        while (dot < ascii.size() && ascii[dot] != '.') ++dot;
        const std::string_view label = ascii.substr(0, dot);
        if (label.empty()) return ValidationErrorKind::ConsecutiveDots;
        if (label.size() > kMaxLabelSize) return ValidationErrorKind::InvalidDomain;
        if (label.front() == '-' || label.back() == '-') return ValidationErrorKind::InvalidDomain;
        for (char c : label) {
            if (!is_label_byte(c)) return ValidationErrorKind::InvalidCharacter;
        }
        // Must come before the prefix is removed, since there is no dot left to skip. After a
        // trailing dot, as in "a.b.", the remainder is empty and the next round reports
        // ConsecutiveDots.
        if (dot == ascii.size()) return std::nullopt;
        ascii.remove_prefix(dot + 1);
    }
}

bool is_dotted_number(std::string_view name) noexcept {
    for (const char c : name) {
        if (c != '.' && !is_digit(c)) return false;
    }
    return true;
}

Outcome<std::string> validate_domain_name_through_idna(std::string_view name) {
    if (name.size() > kMaxDomainSize) return ValidationErrorKind::DomainTooLong;
    ConvertedName converted;
    if (const std::optional<ValidationErrorKind> kind = convert_and_check_name(name, converted)) {
        return *kind;
    }
    return std::string(converted.view());
}

}  // namespace quillet
