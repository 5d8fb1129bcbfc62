// Full validation read straight from a str's code units, for the addresses whose rules can
// all be judged there: the route validate_address takes first for code units.
#pragma once

#include <optional>

#include "outcome.h"
#include "unicode/str_units.h"
#include "validator/record_writer.h"
#include "validator/validated_address.h"

namespace quillet {

// Validates `units`, the code units of a str (one code point each), in place when the address
// needs nothing but checking: no whitespace to trim, one '@', a local part that passes its
// rules and is already in NFC, and a domain name rather than a literal. The outcome is then
// the one validate_address_by_general_rules gives the units' UTF-8 form, without that form
// being made: the kind of the domain rule it breaks, or the record, written from the units,
// or null when the storage gave no room. Any other address is left undecided (nothing) for
// the general rules, and the storage is not asked for room.
std::optional<Outcome<ValidatedAddress*>> validate_in_place(const unicode::CodeUnitText& units,
                                                            bool allow_smtputf8,
                                                            RecordStorage storage);

}  // namespace quillet
