// The pre-checks of fast_check for a text given as the code units of a str: the limits that
// precheck_non_ascii (simd/kernels/fast_check_loops.h) applies to a UTF-8 text, counted in
// the bytes of the UTF-8 form of the units, which is never written.
#pragma once

#include <cstddef>
#include <span>

#include "rules/limits.h"
#include "simd/code_unit_pass.h"
#include "unicode/utf8_encoder.h"

namespace quillet {

// Whether `units`, of which `shape` is the pass and whose one '@' is at `at`, pass the
// pre-checks on the untrimmed text: a local part of 1 to 64 bytes, a '.' after the '@', at
// most 254 bytes in all and a domain of 3 bytes at least.
template <class Unit>
bool code_units_pass_prechecks(std::span<const Unit> units, const UnitShape& shape,
                               std::size_t at) noexcept {
    // The domain's own upper limit follows from the whole text's: at most 254 bytes, of
    // which the '@' and a local part of one byte at least are not the domain's.
    static_assert(kMaxAddressSize - 2 <= kMaxDomainSize);
    return at >= 1 && first_bit_from(shape.dot, at + 1, units.size()) != units.size() &&
           unicode::at_most_bytes(units, kMaxAddressSize) &&
           unicode::at_most_bytes(units.first(at), kMaxLocalPartSize) &&
           unicode::at_least_bytes(units.subspan(at + 1), kMinDomainSize);
}

}  // namespace quillet
