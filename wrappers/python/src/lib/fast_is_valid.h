// The three-tier fast check behind is_valid and every element of batch_is_valid.
// Plain C++ over UTF-8 text: no Python object is touched here.
#pragma once

#include <string_view>

namespace quillet {

// Tier 1 (long plain ASCII), tier 2 (fast_check), tier 3 (unicode_check), first verdict wins.
bool fast_is_valid(std::string_view text, bool allow_smtputf8);

// Tier 3: trims, checks the local part byte by byte and the domain by its own label rules
// (ASCII domain) or by validate_domain (non-ASCII domain).
bool unicode_check(std::string_view text, bool allow_smtputf8);

}  // namespace quillet
