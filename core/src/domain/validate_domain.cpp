/*
 * Settles what follows the '@': a bracketed address literal, a plain ASCII name or a name that
 * needs conversion. resolve_domain tries them in that order and records in a DomainForm which one
 * matched, without building a string. validate_domain then reads that record and makes the ASCII
 * text to return.
 */
#include "domain/validate_domain.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "domain/ascii_name.h"
#include "domain/domain_form.h"
#include "domain/idna_name_rules.h"
#include "domain/ip_literal.h"
#include "rules/limits.h"

namespace quillet {

namespace {

constexpr std::string_view kIpv6Tag = "IPv6:";

// The size test guards front() and back() on an empty text, and keeps the size - 2 in
// is_valid_literal from wrapping. "[]" counts as a literal with empty content.
bool is_literal(std::string_view domain) noexcept {
    return domain.size() >= 2 && domain.front() == '[' && domain.back() == ']';
}

bool is_valid_literal(std::string_view domain) noexcept {
    // Relies on is_literal having held. "[IPv6:::1]" gives "IPv6:::1", and is_ipv6_address then
    // sees "::1".
    std::string_view content = domain.substr(1, domain.size() - 2);
    // The tag is matched in exactly this case; "ipv6:" falls through to IPv4 and fails there.
    return content.starts_with(kIpv6Tag) ? is_ipv6_address(content.substr(kIpv6Tag.size()))
                                         : is_ipv4_address(content);
}

}  // namespace

bool is_valid_non_ascii_domain(std::string_view domain) {
    return domain.size() <= kMaxDomainSize && converted_name_passes(domain);
}

std::optional<ValidationErrorKind> resolve_domain(std::string_view domain, DomainForm& form,
                                                  const unicode::CodeUnitText* units) {
    using Source = DomainForm::Source;
    if (domain.empty()) return ValidationErrorKind::InvalidDomain;
    // Literals come before the length limit, so kMaxDomainSize is not applied to them, and a bad
    // one is refused here without being tried as a name.
    if (is_literal(domain)) {
        if (!is_valid_literal(domain)) return ValidationErrorKind::InvalidDomain;
        form.source = Source::Literal;
        return std::nullopt;
    }
    if (domain.size() > kMaxDomainSize) return ValidationErrorKind::DomainTooLong;

    const PlainNameCheck plain = check_plain_ascii_name(domain);
    switch (plain.verdict) {
        case PlainNameCheck::Verdict::Refused: return plain.kind;
        case PlainNameCheck::Verdict::Accepted:
            form.source = plain.has_upper ? Source::MixedCaseName : Source::LowerCaseName;
            return std::nullopt;
        case PlainNameCheck::Verdict::NotPlain: break;
    }
    // Set before the conversion has succeeded, so `form` is meaningful only when the result is
    // std::nullopt.
    form.source = Source::Converted;
    // The conversion reads `units` when given, yet every check above read `domain`, so both must
    // spell the same text.
    if (units == nullptr) return convert_and_check_name(domain, form.converted);
    return std::visit(
        [&](const auto& code_units) { return convert_and_check_name(code_units, form.converted); },
        *units);
}

Outcome<std::string> validate_domain(std::string_view domain) {
    DomainForm form;
    if (const std::optional<ValidationErrorKind> kind = resolve_domain(domain, form)) return *kind;
    switch (form.source) {
        case DomainForm::Source::Converted: return std::string(form.converted.view());
        case DomainForm::Source::MixedCaseName: {
            // Lower-casing ASCII keeps the byte count, so the size is known beforehand:
            // "Example.COM" fills the same 11 bytes as "example.com".
            std::string ascii(domain.size(), '\0');
            copy_ascii_lower(ascii.data(), domain);
            return ascii;
        }
        case DomainForm::Source::Literal:
        case DomainForm::Source::LowerCaseName: break;
    }
    return std::string(domain);
}

}  // namespace quillet
