#include "lib/fast_is_valid.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "bytes.h"
#include "domain/ascii_name.h"
#include "domain/converted_name.h"
#include "domain/validate_domain.h"
#include "rules/character_sets.h"
#include "rules/limits.h"
#include "unicode/code_units.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"
#include "validator/text.h"

namespace quillet {
namespace {

using unicode::utf8_length;

// The size of the local part, checked character by character while looking for the '@' that
// ends it; nothing when no '@' comes within the 64-byte limit, a character breaks a rule or
// a non-ASCII sequence is ill-formed UTF-8 (bytes from a buffer nobody validated, an Arrow
// column's, may not be text at all). A second '@' is left to the domain, whose label rules
// refuse it as they refuse every byte that is not a letter, digit or hyphen, before IDNA and
// after it alike.
std::optional<std::size_t> scan_local_part(std::string_view text, bool allow_smtputf8) {
    static_assert(!is_label_byte('@'));
    const std::size_t end = std::min(text.size(), kMaxLocalPartSize + 1);
    // Set at the start too: a leading '.' is refused like a doubled one, and so is an empty
    // local part or one ending in '.', when the '@' follows.
    bool after_dot = true;
    for (std::size_t i = 0; i < end;) {
        const unsigned char b = byte_at(text, i);
        if (b >= 0x80) {
            char32_t code_point;
            if (!allow_smtputf8 || !unicode::next_code_point(text, i, code_point)) {
                return std::nullopt;
            }
            after_dot = false;
            continue;
        }
        if (b == '@') {
            if (after_dot) return std::nullopt;
            return i;
        }
        if (b == '.') {
            if (after_dot) return std::nullopt;
            after_dot = true;
        } else if (is_local_byte(b)) {
            after_dot = false;
        } else {
            return std::nullopt;
        }
        ++i;
    }
    return std::nullopt;
}

// The same rules on a local part of known size whose characters are narrowed to one byte
// each (a non-ASCII one to 0x80), without a branch per character: a str's local part mixes
// ASCII and other characters unpredictably.
bool narrowed_local_part_passes(std::string_view local, bool allow_smtputf8) noexcept {
    if (local.empty() || local.front() == '.' || local.back() == '.') return false;
    const std::uint8_t allowed = kLocalByte | kDotByte | (allow_smtputf8 ? kHighByte : 0);
    bool refused = false;
    unsigned char previous = 0;
    for (std::size_t i = 0; i < local.size(); ++i) {
        const unsigned char b = byte_at(local, i);
        refused |= !in_class(b, allowed) || (b == '.' && previous == '.');
        previous = b;
    }
    return !refused;
}

template <class Unit>
bool is_ascii(std::span<const Unit> units) noexcept {
    return std::all_of(units.begin(), units.end(), [](Unit unit) { return unit < 0x80; });
}

// What one pass over a str's code units gives the structural pre-checks, with the units
// narrowed to bytes on the way: an ASCII unit as itself, any other as 0x80, which the local
// part's rules and the label scan read only as "a non-ASCII character".
struct UnitShape {
    std::size_t size = 0;                 // bytes of the UTF-8 form
    std::size_t at = 0;                   // position of the first '@', when there is one
    std::size_t local_size = 0;           // bytes of the UTF-8 form before it
    std::size_t ats = 0;                  // how many '@'
    std::size_t first_high_after_at = 0;  // position of the first non-ASCII unit after it
    bool dot_after_at = false;
    bool surrogate = false;
    std::array<char, kMaxAddressSize> narrowed;
};

// `units` holds at most kMaxAddressSize units. Counted in locals: a store of a narrowed byte
// may alias any memory, so counts kept in `shape` would be loaded again for every unit.
template <class Unit>
void measure(std::span<const Unit> units, UnitShape& shape) noexcept {
    char* const narrowed = shape.narrowed.data();
    std::size_t size = 0;
    std::size_t ats = 0;
    std::size_t first_high_after_at = units.size();
    bool dot_after_at = false;
    bool surrogate = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t c = units[i];
        if (c < 0x80) {
            if (c == '@' && ats++ == 0) {
                shape.at = i;
                shape.local_size = size;
            }
            dot_after_at |= c == '.' && ats != 0;
            narrowed[i] = static_cast<char>(c);
            ++size;
        } else {
            if (ats != 0 && first_high_after_at == units.size()) first_high_after_at = i;
            size += utf8_length(c);
            surrogate |= unicode::is_surrogate(c);
            narrowed[i] = static_cast<char>(0x80);
        }
    }
    shape.size = size;
    shape.ats = ats;
    shape.first_high_after_at = first_high_after_at;
    shape.dot_after_at = dot_after_at;
    shape.surrogate = surrogate;
}

// The structural pre-checks of fast_check on the untrimmed text, in UTF-8 bytes: the
// Unicode tier measures the trimmed text, so leading or trailing whitespace would let
// through what these refuse.
bool passes_prechecks(const UnitShape& shape) noexcept {
    if (shape.size > kMaxAddressSize || shape.ats != 1 || !shape.dot_after_at) return false;
    const std::size_t domain_size = shape.size - shape.local_size - 1;
    return shape.local_size >= 1 && shape.local_size <= kMaxLocalPartSize &&
           domain_size >= kMinDomainSize && domain_size <= kMaxDomainSize;
}

// unicode_check of the UTF-8 form of `units`, which passed the pre-checks: the text holds one
// '@', which no trim reaches, so the local part is what lies between the leading whitespace
// and the '@', the domain what lies between the '@' and the trailing whitespace.
template <class Unit>
bool unicode_check_units(std::span<const Unit> units, const UnitShape& shape, bool allow_smtputf8) {
    std::size_t begin = 0;
    std::size_t leading_size = 0;
    while (unicode::is_white_space(units[begin])) leading_size += utf8_length(units[begin++]);
    std::size_t end = units.size();
    while (unicode::is_white_space(units[end - 1])) --end;

    if (shape.local_size - leading_size > kMaxLocalPartSize) return false;
    const char* const narrowed = shape.narrowed.data();
    if (!narrowed_local_part_passes({narrowed + begin, shape.at - begin}, allow_smtputf8)) {
        return false;
    }
    const std::size_t start = shape.at + 1;
    if (shape.first_high_after_at >= end) {
        return scan_name({narrowed + start, end - start}) == NameScan::Accepted;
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
    measure(units, shape);
    if (shape.surrogate) return std::nullopt;
    // Plain ASCII again: the kernel's tiers judge it as they judge every ASCII text.
    if (shape.size == units.size()) {
        return fast_is_valid(std::string_view(shape.narrowed.data(), units.size()), allow_smtputf8);
    }
    return passes_prechecks(shape) && unicode_check_units(units, shape, allow_smtputf8);
}

}  // namespace

bool unicode_check(std::string_view text, bool allow_smtputf8) {
    const std::string_view trimmed = trim_whitespace(text);
    const std::optional<std::size_t> at = scan_local_part(trimmed, allow_smtputf8);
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
