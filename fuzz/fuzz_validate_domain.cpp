// The domain check on arbitrary well-formed UTF-8. The IDNA conversion of a name requires
// well-formed UTF-8, and the domain always comes from the UTF-8 form of a Python str, so
// other inputs are dropped, but for the yes-or-no verdict of the fast check, which is
// compared on any bytes with the conversion written out and the rules applied to its text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "domain/ip_literal.h"
#include "domain/validate_domain.h"
#include "fuzz_support.h"
#include "reference/domain_name.h"
#include "reference/idna.h"
#include "unicode/uts46.h"

namespace {

using quillet::ValidationErrorKind;

bool is_label_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// A name's outcome the long way: the whole ASCII form written, then each rule in its order.
// validate_domain applies the rules label by label as the conversion goes.
quillet::Outcome<std::string> written_form_outcome(std::string_view name) {
    const std::optional<std::string> ascii = quillet::idna_to_ascii(name);
    if (!ascii) return ValidationErrorKind::InvalidDomain;
    if (ascii->size() > 253) return ValidationErrorKind::DomainTooLong;
    if (ascii->find('.') == std::string::npos || quillet::is_dotted_number(*ascii)) {
        return ValidationErrorKind::InvalidDomain;
    }
    if (const std::optional<ValidationErrorKind> kind = quillet::check_labels(*ascii)) return *kind;
    return *ascii;
}

// The verdict on a name with its ASCII form written into a buffer of the largest size a
// domain may have, then the rules after the conversion applied to that text.
bool written_form_passes(std::string_view name) {
    if (name.size() > 253) return false;
    std::array<char, 253> buffer;
    const std::optional<std::string_view> ascii = quillet::unicode::to_ascii_within(name, buffer);
    return ascii && ascii->find('.') != std::string_view::npos &&
           !quillet::is_dotted_number(*ascii) && !quillet::check_labels(*ascii);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view domain(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(quillet::is_valid_non_ascii_domain(domain) == written_form_passes(domain));
    if (!quillet_fuzz::is_well_formed_utf8(domain)) return 0;

    const auto outcome = quillet::validate_domain(domain);
    const bool literal = size >= 2 && domain.front() == '[' && domain.back() == ']';

    if (literal) {
        // Accepted exactly when the content parses as IPv4, or as IPv6 after the exact tag;
        // and then the ASCII form is the text as written. No length rule applies.
        const std::string_view content = domain.substr(1, size - 2);
        const bool parses = content.substr(0, 5) == "IPv6:"
                                ? quillet::is_ipv6_address(content.substr(5))
                                : quillet::is_ipv4_address(content);
        if (parses) {
            FUZZ_CHECK(std::holds_alternative<std::string>(outcome));
            FUZZ_CHECK(std::get<std::string>(outcome) == domain);
        } else {
            FUZZ_CHECK(std::holds_alternative<ValidationErrorKind>(outcome));
            FUZZ_CHECK(std::get<ValidationErrorKind>(outcome) ==
                       ValidationErrorKind::InvalidDomain);
        }
        return 0;
    }

    if (size > 253) {
        FUZZ_CHECK(std::holds_alternative<ValidationErrorKind>(outcome));
        FUZZ_CHECK(std::get<ValidationErrorKind>(outcome) == ValidationErrorKind::DomainTooLong);
        return 0;
    }
    FUZZ_CHECK(outcome == written_form_outcome(domain));

    if (const auto* kind = std::get_if<ValidationErrorKind>(&outcome)) {
        FUZZ_CHECK(*kind == ValidationErrorKind::DomainTooLong ||
                   *kind == ValidationErrorKind::InvalidDomain ||
                   *kind == ValidationErrorKind::ConsecutiveDots ||
                   *kind == ValidationErrorKind::InvalidCharacter);
        // At most 253 bytes as written, too long only once converted: IDNA lengthens only
        // non-ASCII names.
        if (*kind == ValidationErrorKind::DomainTooLong)
            FUZZ_CHECK(!quillet_fuzz::all_ascii(domain));
        return 0;
    }

    // An accepted name: lower-case ASCII labels of 1 to 63 letters, digits and hyphens, no
    // hyphen at either end, at least two labels, not all of them numeric.
    const std::string& ascii = std::get<std::string>(outcome);
    FUZZ_CHECK(quillet_fuzz::all_ascii(ascii));
    FUZZ_CHECK(ascii.find('.') != std::string::npos);
    bool some_label_not_numeric = false;
    for (std::size_t start = 0;;) {
        const std::size_t dot = ascii.find('.', start);
        const std::string_view label = std::string_view(ascii).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start);
        FUZZ_CHECK(!label.empty() && label.size() <= 63);
        FUZZ_CHECK(label.front() != '-' && label.back() != '-');
        for (const char c : label) {
            FUZZ_CHECK(is_label_byte(c));
            some_label_not_numeric |= !(c >= '0' && c <= '9');
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    FUZZ_CHECK(some_label_not_numeric);

    // No accepted name is longer than DNS allows once converted, and the ASCII form is a
    // fixed point of the check.
    FUZZ_CHECK(ascii.size() <= 253);
    const auto again = quillet::validate_domain(ascii);
    FUZZ_CHECK(std::holds_alternative<std::string>(again));
    FUZZ_CHECK(std::get<std::string>(again) == ascii);
    return 0;
}
