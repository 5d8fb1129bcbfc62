// Full validation on arbitrary well-formed UTF-8 (the first byte picks allow_smtputf8).
// validate_address trims by code points and normalizes the local part, which require
// well-formed UTF-8; the module layer only ever passes the UTF-8 form of a Python str, so
// other inputs are dropped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "code_unit_forms.h"
#include "domain/validate_domain.h"
#include "fuzz_support.h"
#include "in_place_outcome.h"
#include "validator/address_routes.h"
#include "validator/trim_whitespace.h"
#include "validator/validate_address.h"

namespace {

using quillet::ValidatedAddress;
using quillet::ValidationErrorKind;
using quillet_fuzz::all_ascii;

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool same_outcome(const quillet::Outcome<ValidatedAddress>& a,
                  const quillet::Outcome<ValidatedAddress>& b) {
    if (a.index() != b.index()) return false;
    if (const auto* kind = std::get_if<ValidationErrorKind>(&a)) {
        return *kind == std::get<ValidationErrorKind>(b);
    }
    const ValidatedAddress& x = std::get<ValidatedAddress>(a);
    const ValidatedAddress& y = std::get<ValidatedAddress>(b);
    return x.original() == y.original() && x.local_part() == y.local_part() &&
           x.domain() == y.domain() && x.normalized() == y.normalized() &&
           x.ascii_domain() == y.ascii_domain() && x.smtputf8() == y.smtputf8();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool allow_smtputf8 = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!quillet_fuzz::is_well_formed_utf8(input)) return 0;

    const auto outcome = quillet::validate_address(input, allow_smtputf8);
    // The check that settles typical plain-ASCII addresses first changes no outcome.
    FUZZ_CHECK(
        same_outcome(outcome, quillet::validate_address_by_general_rules(input, allow_smtputf8)));
    // Nor does handing over the code units of the str the text would come from, in any width
    // that holds them, which the domain's conversion then reads.
    quillet::testing_support::for_each_form(
        *quillet::testing_support::code_unit_forms(input), [&](auto units, const char*) {
            const quillet::unicode::CodeUnitText text(units);
            FUZZ_CHECK(same_outcome(
                outcome, quillet::validate_address_by_general_rules(input, allow_smtputf8, &text)));
            // Whatever validation in place decides, it decides alike.
            if (const auto decided =
                    quillet::testing_support::in_place_outcome(text, allow_smtputf8)) {
                FUZZ_CHECK(same_outcome(outcome, *decided));
            }
            // And validate_address given the units, by whichever road it takes.
            const auto from_units = quillet::validate_address(text, allow_smtputf8);
            FUZZ_CHECK(from_units.has_value() && same_outcome(outcome, *from_units));
        });
    if (const auto* kind = std::get_if<ValidationErrorKind>(&outcome)) {
        // No check produces the catch-all kind.
        FUZZ_CHECK(*kind != ValidationErrorKind::Invalid);
        FUZZ_CHECK(static_cast<unsigned>(*kind) <
                   static_cast<unsigned>(ValidationErrorKind::Invalid));
        return 0;
    }
    const ValidatedAddress& record = std::get<ValidatedAddress>(outcome);
    const std::string_view local = record.local_part();
    const std::string_view domain = record.domain();

    FUZZ_CHECK(record.original() == quillet::trim_whitespace(input));
    FUZZ_CHECK(record.original() == std::string(local) + "@" + std::string(domain));
    FUZZ_CHECK(local.size() >= 1 && local.size() <= 64);
    FUZZ_CHECK(local.find('@') == std::string_view::npos);
    FUZZ_CHECK(domain.find('@') == std::string_view::npos);
    FUZZ_CHECK(record.smtputf8() == !quillet::is_all_ascii(local));
    if (!allow_smtputf8) FUZZ_CHECK(all_ascii(local));

    // The ASCII domain is exactly what the domain check makes of the domain as written,
    // and the normalized form ends in its lower-case copy.
    const auto domain_outcome = quillet::validate_domain(domain);
    FUZZ_CHECK(std::holds_alternative<std::string>(domain_outcome));
    FUZZ_CHECK(std::get<std::string>(domain_outcome) == record.ascii_domain());
    FUZZ_CHECK(all_ascii(record.ascii_domain()));
    // The tag of an IPv6 literal keeps its case: lower-cased it would be no tag.
    const std::string_view ascii_domain = record.ascii_domain();
    const std::size_t kept = ascii_domain.substr(0, 6) == "[IPv6:" ? 6 : 0;
    const std::string normalized_domain =
        "@" + std::string(ascii_domain.substr(0, kept)) + ascii_lower(ascii_domain.substr(kept));
    const std::string_view normalized = record.normalized();
    FUZZ_CHECK(normalized.size() > normalized_domain.size());
    FUZZ_CHECK(normalized.substr(normalized.size() - normalized_domain.size()) ==
               normalized_domain);
    const std::string_view normalized_local =
        normalized.substr(0, normalized.size() - normalized_domain.size());
    FUZZ_CHECK(normalized_local.find('@') == std::string_view::npos);
    if (all_ascii(local)) FUZZ_CHECK(normalized_local == local);

    // The normalized address is itself valid and a fixed point. The one exception: NFC may
    // lengthen the local part (characters excluded from composition decompose) beyond 64
    // bytes, and that limit is measured on the local part as written.
    if (ascii_domain.front() != '[') FUZZ_CHECK(ascii_domain.size() <= 253);
    const bool local_grows_too_long = normalized_local.size() > 64;
    const auto again = quillet::validate_address(normalized, allow_smtputf8);
    if (local_grows_too_long) return 0;
    FUZZ_CHECK(std::holds_alternative<ValidatedAddress>(again));
    const ValidatedAddress& second = std::get<ValidatedAddress>(again);
    FUZZ_CHECK(second.original() == normalized);
    FUZZ_CHECK(second.normalized() == normalized);
    // smtputf8 follows the local part as written, and NFC can make a non-ASCII local part
    // ASCII (U+212A KELVIN SIGN becomes "K"), so the normalized address may not need it.
    FUZZ_CHECK(second.smtputf8() == !all_ascii(normalized_local));
    return 0;
}
