// The three-tier fast check behind is_valid and every element of batch_is_valid.
// Plain C++ over UTF-8 text or a str's code units: no Python object is touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fastpath/fast_check.h"

namespace quillet {

// Tier 3: trims, checks the local part byte by byte and the domain by its own label rules
// (ASCII domain) or by validate_domain (non-ASCII domain).
bool unicode_check(std::string_view text, bool allow_smtputf8);

// Tier 1 (long plain ASCII), tier 2 (fast_check), tier 3 (unicode_check), first verdict wins.
// Tiers 1 and 2 are one call into the active kernel. Inline: a plain-ASCII call costs one
// call level less.
inline bool fast_is_valid(std::string_view text, bool allow_smtputf8) {
    if (const std::optional<bool> verdict = fast_tiers(text)) return *verdict;
    return unicode_check(text, allow_smtputf8);
}

// fast_is_valid of the UTF-8 form of a str given by its code units, each one code point
// (Latin-1, UCS-2 or UCS-4 storage); nothing when one of them is a lone surrogate, which has
// no UTF-8 form. The form is never written: lengths are counted in the bytes it would take,
// and the code points are read where they lie. One pass over the units (simd/code_unit_pass.h)
// finds a surrogate, the '@' and the non-ASCII units alike.
std::optional<bool> fast_is_valid_code_units(std::span<const std::uint8_t> units,
                                             bool allow_smtputf8);
std::optional<bool> fast_is_valid_code_units(std::span<const std::uint16_t> units,
                                             bool allow_smtputf8);
std::optional<bool> fast_is_valid_code_units(std::span<const std::uint32_t> units,
                                             bool allow_smtputf8);

}  // namespace quillet
