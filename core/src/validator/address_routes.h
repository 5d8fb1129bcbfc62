// The routes among which validate_address chooses, declared apart for the tests and fuzz
// targets that hold them to each other. Callers outside the core call validate_address
// alone.
#pragma once

#include <string_view>

#include "outcome.h"
#include "unicode/str_units.h"
#include "validator/record_writer.h"
#include "validator/validate_in_place.h"
#include "validator/validated_address.h"

namespace quillet {

// validate_address through the general rules alone, without the single pass that settles a
// typical plain-ASCII address first: what that pass must agree with, and the road of every
// address that pass or validation in place leaves undecided.
// `units`, when not null, are the code units of the str that `address` is the UTF-8 form of:
// the local-part pass and the domain's IDNA conversion then read its code points there
// instead of decoding them.
Outcome<ValidatedAddress*> validate_address_by_general_rules(
    std::string_view address, bool allow_smtputf8, RecordStorage storage,
    const unicode::CodeUnitText* units = nullptr);
Outcome<ValidatedAddress> validate_address_by_general_rules(
    std::string_view address, bool allow_smtputf8, const unicode::CodeUnitText* units = nullptr);

}  // namespace quillet
