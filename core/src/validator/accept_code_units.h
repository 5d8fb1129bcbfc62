// Full validation read straight from a str's code units, for the addresses that need nothing
// but checking.
#pragma once

#include <optional>

#include "unicode/code_unit_text.h"
#include "validator/validate_address.h"
#include "validator/validated_address.h"

namespace quillet {

// Accepts `units`, the code units of a str (one code point each), when the address needs
// nothing but checking: no whitespace to trim, one '@', a local part already in NFC and a
// domain name rather than a literal. When every rule holds, the record is the one
// validate_address_by_general_rules makes of the units' UTF-8 form, written from the units
// without that form being made first, and the result is the record, or null when the storage
// gave no room. Any other address, every refusal included, is left undecided (nothing) for
// the general rules, and the storage is not asked for room.
std::optional<ValidatedAddress*> accept_code_units(const unicode::CodeUnitText& units,
                                                   bool allow_smtputf8, RecordStorage storage);

}  // namespace quillet
