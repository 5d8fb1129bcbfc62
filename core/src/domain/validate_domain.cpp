#include "domain/validate_domain.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "domain/idna.h"
#include "domain/ip_literal.h"

namespace quillet {

namespace {

constexpr std::size_t kMaxNameSize = 253;
constexpr std::size_t kMaxLabelSize = 63;
constexpr std::string_view kIpv6Tag = "IPv6:";

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_letter_digit_hyphen(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Outcome<std::string> validate_literal(std::string_view domain) {
    std::string_view content = domain.substr(1, domain.size() - 2);
    // The tag is matched in exactly this case; "ipv6:" falls through to IPv4 and fails there.
    const bool parses = content.starts_with(kIpv6Tag)
                            ? is_ipv6_address(content.substr(kIpv6Tag.size()))
                            : is_ipv4_address(content);
    if (!parses) return ValidationErrorKind::InvalidDomain;
    return std::string(domain);
}

// The label rules, applied to the labels of the ASCII form in order; the first label that
// breaks any rule decides.
std::optional<ValidationErrorKind> check_labels(std::string_view ascii) noexcept {
    while (true) {
        const std::size_t dot = ascii.find('.');
        const std::string_view label = ascii.substr(0, dot);
        if (label.empty()) return ValidationErrorKind::ConsecutiveDots;
        if (label.size() > kMaxLabelSize) return ValidationErrorKind::InvalidDomain;
        if (label.front() == '-' || label.back() == '-') return ValidationErrorKind::InvalidDomain;
        for (char c : label) {
            if (!is_letter_digit_hyphen(c)) return ValidationErrorKind::InvalidCharacter;
        }
        if (dot == std::string_view::npos) return std::nullopt;
        ascii.remove_prefix(dot + 1);
    }
}

// A dotted run of numbers is an unbracketed IPv4 address, not a name; empty labels count
// as numeric here so that a name of dots alone is refused before the empty-label rule.
bool every_label_numeric(std::string_view ascii) noexcept {
    for (char c : ascii) {
        if (c != '.' && !is_digit(c)) return false;
    }
    return true;
}

}  // namespace

Outcome<std::string> validate_domain(std::string_view domain) {
    if (domain.empty()) return ValidationErrorKind::InvalidDomain;
    if (domain.size() >= 2 && domain.front() == '[' && domain.back() == ']') {
        return validate_literal(domain);
    }
    if (domain.size() > kMaxNameSize) return ValidationErrorKind::DomainTooLong;

    std::optional<std::string> ascii = idna_to_ascii(domain);
    if (!ascii) return ValidationErrorKind::InvalidDomain;
    // A short Unicode name can still encode to more than DNS allows; its own ASCII form
    // would then be refused, so the encoded length is held to the same limit.
    if (ascii->size() > kMaxNameSize) return ValidationErrorKind::DomainTooLong;
    if (ascii->find('.') == std::string::npos) return ValidationErrorKind::InvalidDomain;
    if (every_label_numeric(*ascii)) return ValidationErrorKind::InvalidDomain;
    if (const std::optional<ValidationErrorKind> kind = check_labels(*ascii)) return *kind;
    return std::move(*ascii);
}

}  // namespace quillet
