// Full validation of one e-mail address: the one operation behind validate_email, which
// chooses the route of an address itself.
#pragma once

#include <optional>
#include <string_view>

#include "outcome.h"
#include "unicode/str_units.h"
#include "validator/record_writer.h"
#include "validator/validated_address.h"

namespace quillet {

// Trims `address` (valid UTF-8, not yet trimmed), checks the local part, has the domain
// checked by validate_domain, and constructs the record in `storage`; or returns the kind of
// the first broken rule. Returns the record, which the caller owns and destroys, or null
// when the storage gave no room. Pure apart from `storage`; throws only what it throws.
// A typical plain-ASCII address is settled in a single pass; any other goes through the
// general rules.
Outcome<ValidatedAddress*> validate_address(std::string_view address, bool allow_smtputf8,
                                            RecordStorage storage);

// The same, with the record returned by value.
Outcome<ValidatedAddress> validate_address(std::string_view address, bool allow_smtputf8);

// The same for the address held by `units`, the code units of a str (one code point each):
// the outcome validate_address gives their UTF-8 form. An address that needs nothing but
// checking is judged where its units lie; any other has its UTF-8 form written here and
// goes through the general rules, which read its code points from the units. Nothing, with
// the storage not asked for room, when a unit is a lone surrogate: such a str has no UTF-8
// form and so holds no address.
std::optional<Outcome<ValidatedAddress*>> validate_address(const unicode::CodeUnitText& units,
                                                           bool allow_smtputf8,
                                                           RecordStorage storage);

// The same, with the record returned by value.
std::optional<Outcome<ValidatedAddress>> validate_address(const unicode::CodeUnitText& units,
                                                          bool allow_smtputf8);

}  // namespace quillet
