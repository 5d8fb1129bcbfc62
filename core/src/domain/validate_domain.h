// The domain check: a domain name, or an address literal in square brackets.
#pragma once

#include <string>
#include <string_view>

#include "outcome.h"

namespace quillet {

// Returns the ASCII form of `domain` (the text after the '@', possibly empty; valid UTF-8)
// or one of the kinds DomainTooLong, InvalidDomain, ConsecutiveDots and InvalidCharacter.
// Pure and reentrant.
Outcome<std::string> validate_domain(std::string_view domain);

}  // namespace quillet
