// Full validation of one e-mail address.
#pragma once

#include <string_view>

#include "outcome.h"
#include "validator/validated_address.h"

namespace quillet {

// Trims `address` (valid UTF-8, not yet trimmed), checks the local part, has the domain
// checked by validate_domain, and assembles the record; or returns the kind of the first
// broken rule. Pure; never throws for any input.
Outcome<ValidatedAddress> validate_address(std::string_view address, bool allow_smtputf8);

}  // namespace quillet
