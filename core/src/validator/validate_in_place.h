// Full validation read straight from a str's code units, for the addresses whose rules can
// all be judged there: the route validate_address takes first for code units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "outcome.h"
#include "validator/record_writer.h"
#include "validator/validated_address.h"

namespace quillet {

// Validates `units`, the code units of a str (one code point each), in place when the address
// needs nothing but checking: no whitespace to trim, one '@', a local part that passes its
// rules and is already in NFC, and a domain name rather than a literal. The outcome is then
// the one validate_address_by_general_rules gives the units' UTF-8 form, without that form
// being made: the kind of the domain rule it breaks, or the record, written from the units,
// or null when the storage gave no room. Any other address, and any text holding a lone
// surrogate, is left undecided (nothing) for the general rules, and the storage is not asked
// for room. Defined for the three widths a str stores (std::uint8_t, std::uint16_t,
// std::uint32_t).
template <class Unit>
std::optional<Outcome<ValidatedAddress*>> validate_in_place(std::span<const Unit> units,
                                                            bool allow_smtputf8,
                                                            RecordStorage storage);

extern template std::optional<Outcome<ValidatedAddress*>> validate_in_place(
    std::span<const std::uint8_t>, bool, RecordStorage);
extern template std::optional<Outcome<ValidatedAddress*>> validate_in_place(
    std::span<const std::uint16_t>, bool, RecordStorage);
extern template std::optional<Outcome<ValidatedAddress*>> validate_in_place(
    std::span<const std::uint32_t>, bool, RecordStorage);

}  // namespace quillet
