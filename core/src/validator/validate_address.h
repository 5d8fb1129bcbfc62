// Full validation of one e-mail address.
#pragma once

#include <string_view>

#include "outcome.h"
#include "unicode/str_units.h"
#include "validator/validated_address.h"

namespace quillet {

// Where full validation constructs the record of an accepted address: `get(context)` returns
// uninitialised room for one ValidatedAddress, or null when none can be had. It is called
// only once every rule has passed, and at most once.
struct RecordStorage {
    void* (*get)(void* context);
    void* context;
};

// Trims `address` (valid UTF-8, not yet trimmed), checks the local part, has the domain
// checked by validate_domain, and constructs the record in `storage`; or returns the kind of
// the first broken rule. Returns the record, which the caller owns and destroys, or null
// when the storage gave no room. Pure apart from `storage`; throws only what it throws.
Outcome<ValidatedAddress*> validate_address(std::string_view address, bool allow_smtputf8,
                                            RecordStorage storage);

// The same, with the record returned by value.
Outcome<ValidatedAddress> validate_address(std::string_view address, bool allow_smtputf8);

// The same outcome through the general rules alone, without the single pass that settles a
// typical plain-ASCII address first: what that pass must agree with, and the whole road of an
// address known to hold a byte of 0x80 or above, which that pass would classify byte by byte
// only to refuse.
// `units`, when not null, are the code units of the str that `address` is the UTF-8 form of:
// the local-part pass and the domain's IDNA conversion then read its code points there
// instead of decoding them.
Outcome<ValidatedAddress*> validate_address_by_general_rules(
    std::string_view address, bool allow_smtputf8, RecordStorage storage,
    const unicode::CodeUnitText* units = nullptr);
Outcome<ValidatedAddress> validate_address_by_general_rules(
    std::string_view address, bool allow_smtputf8, const unicode::CodeUnitText* units = nullptr);

}  // namespace quillet
