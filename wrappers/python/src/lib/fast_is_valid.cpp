#include "lib/fast_is_valid.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "domain/ascii_name.h"
#include "domain/idna_name_rules.h"
#include "domain/label_rules_by_mask.h"
#include "domain/validate_domain.h"
#include "fastpath/precheck_code_units.h"
#include "rules/character_sets.h"
#include "rules/limits.h"
#include "simd/byte_classes.h"
#include "simd/code_unit_pass.h"
#include "simd/kernel_table.h"
#include "unicode/code_point_access.h"
#include "unicode/utf8_encoder.h"
#include "validator/local_characters.h"
#include "validator/local_part_rules_by_mask.h"
#include "validator/trim_whitespace.h"

namespace quillet {
namespace {

template <class Unit>
bool is_ascii(std::span<const Unit> units) noexcept {
    return std::all_of(units.begin(), units.end(), [](Unit unit) { return unit < 0x80; });
}

// unicode_check of the UTF-8 form of `units`, which passed the pre-checks: the text holds one
// '@', at `at`, which no trim reaches, so the local part is what lies between the leading
// whitespace and the '@', the domain what lies between the '@' and the trailing whitespace.
// Trimming only shortens them, so their limits hold still.
template <class Unit>
bool unicode_check_units(std::span<const Unit> units, const UnitShape& shape, std::size_t at,
                         bool allow_smtputf8) {
    const auto [begin, end] = trim_whitespace_units(units);

    const std::string_view narrowed(shape.narrowed.data(), units.size());
    // A local part within its limit lies in the first kMaskWidth units, as narrowed bytes.
    const ChunkBits classes = active_kernel().classify_short_text(narrowed.substr(0, kMaskWidth));
    if (!local_part_passes_by_mask(classes, begin, at, allow_smtputf8)) return false;
    const std::size_t start = at + 1;
    if (first_bit_from(shape.high, start, end) == end) {
        if (end <= kMaskWidth && name_passes_at_a_glance(classes, narrowed, start, end, true)) {
            return true;
        }
        return scan_name(narrowed.substr(start, end - start)) == NameScan::Accepted;
    }
    // A name holding a non-ASCII character goes to IDNA with no scan first: the pre-checks
    // found its '.', and the conversion leaves every ASCII label between two dots as it is
    // but for lower-casing, then refuses it by the same rules as scan_name would.
    return converted_name_passes(units.subspan(start, end - start));
}

template <class Unit>
std::optional<bool> fast_is_valid_units(std::span<const Unit> units, bool allow_smtputf8) {
    if (units.size() > kMaxAddressSize) {
        // Every unit takes a byte at least: measured no further than for a surrogate.
        if (unicode::holds_surrogate(units)) return std::nullopt;
        if (!is_ascii(units)) return false;
        // Plain ASCII, which only a caller with code units of its own passes here (a str of
        // ASCII is read in place): the long tier has no length limit.
        return fast_is_valid(std::string(units.begin(), units.end()), allow_smtputf8);
    }
    UnitShape shape;
    measure_units(units, shape);
    if (shape.surrogate) return std::nullopt;
    // Plain ASCII again: the kernel's tiers judge it as they judge every ASCII text.
    if (first_bit_from(shape.high, 0, units.size()) == units.size()) {
        return fast_is_valid(std::string_view(shape.narrowed.data(), units.size()), allow_smtputf8);
    }
    const std::optional<std::size_t> at = lone_at_sign(shape.at, units.size());
    return at && code_units_pass_prechecks(units, shape, *at) &&
           unicode_check_units(units, shape, *at, allow_smtputf8);
}

}  // namespace

bool unicode_check(std::string_view text, bool allow_smtputf8) {
    const std::string_view trimmed = trim_whitespace(text);
    // A second '@' is left to the domain, whose label rules refuse it as they refuse every
    // byte that is not a letter, digit or hyphen, before IDNA and after it alike.
    static_assert(!is_label_byte('@'));
    const std::optional<std::size_t> at = fast_check_local_part(trimmed, allow_smtputf8);
    if (!at) return false;
    const std::string_view domain = trimmed.substr(*at + 1);
    if (domain.empty() || domain.size() > kMaxDomainSize) return false;
    switch (scan_name(domain)) {
        case NameScan::Refused: return false;
        case NameScan::Accepted: return true;
        // Its ASCII form is of no use to a yes-or-no answer, so it is never built.
        case NameScan::NeedsIdna: break;
    }
    return is_valid_non_ascii_domain(domain);
}

std::optional<bool> fast_is_valid_code_units(std::span<const std::uint8_t> units,
                                             bool allow_smtputf8) {
    return fast_is_valid_units(units, allow_smtputf8);
}

std::optional<bool> fast_is_valid_code_units(std::span<const std::uint16_t> units,
                                             bool allow_smtputf8) {
    return fast_is_valid_units(units, allow_smtputf8);
}

std::optional<bool> fast_is_valid_code_units(std::span<const std::uint32_t> units,
                                             bool allow_smtputf8) {
    return fast_is_valid_units(units, allow_smtputf8);
}

}  // namespace quillet
