#include "domain/validate_domain.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "domain/ascii_name.h"
#include "domain/converted_name.h"
#include "domain/domain_form.h"
#include "domain/idna.h"
#include "domain/ip_literal.h"
#include "rules/limits.h"
#include "unicode/uts46.h"

namespace quillet {

namespace {

constexpr std::string_view kIpv6Tag = "IPv6:";

// Room for the longest ASCII form a domain may have; a longer one is refused whatever it is.
using AsciiNameBuffer = std::array<char, kMaxDomainSize>;

bool is_literal(std::string_view domain) noexcept {
    return domain.size() >= 2 && domain.front() == '[' && domain.back() == ']';
}

bool is_valid_literal(std::string_view domain) noexcept {
    std::string_view content = domain.substr(1, domain.size() - 2);
    // The tag is matched in exactly this case; "ipv6:" falls through to IPv4 and fails there.
    return content.starts_with(kIpv6Tag) ? is_ipv6_address(content.substr(kIpv6Tag.size()))
                                         : is_ipv4_address(content);
}

// The rules after the conversion, on its ASCII output.
std::optional<ValidationErrorKind> check_converted_name(std::string_view ascii) noexcept {
    // A short Unicode name can still encode to more than DNS allows; its own ASCII form
    // would then be refused, so the encoded length is held to the same limit.
    if (ascii.size() > kMaxDomainSize) return ValidationErrorKind::DomainTooLong;
    if (ascii.find('.') == std::string_view::npos) return ValidationErrorKind::InvalidDomain;
    if (is_dotted_number(ascii)) return ValidationErrorKind::InvalidDomain;
    return check_labels(ascii);
}

}  // namespace

Outcome<std::string> validate_domain_name_through_idna(std::string_view name) {
    if (name.size() > kMaxDomainSize) return ValidationErrorKind::DomainTooLong;
    AsciiNameBuffer buffer;
    if (const std::optional<std::string_view> ascii = unicode::to_ascii_within(name, buffer)) {
        if (const std::optional<ValidationErrorKind> kind = check_converted_name(*ascii)) {
            return *kind;
        }
        return std::string(*ascii);
    }
    // Failed, or converted to more than the buffer holds: only the whole conversion tells
    // which, and so which kind to report.
    const std::optional<std::string> ascii = idna_to_ascii(name);
    if (!ascii) return ValidationErrorKind::InvalidDomain;
    return ValidationErrorKind::DomainTooLong;
}

bool is_valid_non_ascii_domain(std::string_view domain) {
    return domain.size() <= kMaxDomainSize && converted_name_passes(domain);
}

Outcome<DomainForm> resolve_domain(std::string_view domain) {
    using Source = DomainForm::Source;
    if (domain.empty()) return ValidationErrorKind::InvalidDomain;
    if (is_literal(domain)) {
        if (!is_valid_literal(domain)) return ValidationErrorKind::InvalidDomain;
        return DomainForm{Source::Literal, {}};
    }
    if (domain.size() > kMaxDomainSize) return ValidationErrorKind::DomainTooLong;

    const PlainNameCheck plain = check_plain_ascii_name(domain);
    switch (plain.verdict) {
        case PlainNameCheck::Verdict::Refused: return plain.kind;
        case PlainNameCheck::Verdict::Accepted:
            return DomainForm{plain.has_upper ? Source::MixedCaseName : Source::LowerCaseName, {}};
        case PlainNameCheck::Verdict::NotPlain: break;
    }
    Outcome<std::string> converted = validate_domain_name_through_idna(domain);
    if (const auto* kind = std::get_if<ValidationErrorKind>(&converted)) return *kind;
    return DomainForm{Source::Converted, std::move(std::get<std::string>(converted))};
}

Outcome<std::string> validate_domain(std::string_view domain) {
    Outcome<DomainForm> resolved = resolve_domain(domain);
    if (const auto* kind = std::get_if<ValidationErrorKind>(&resolved)) return *kind;
    DomainForm& form = std::get<DomainForm>(resolved);
    switch (form.source) {
        case DomainForm::Source::Converted: return std::move(form.converted);
        case DomainForm::Source::MixedCaseName: {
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
