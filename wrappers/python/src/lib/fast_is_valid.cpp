#include "lib/fast_is_valid.h"

#include <cstddef>
#include <optional>

#include "domain/ascii_name.h"
#include "domain/validate_domain.h"
#include "fastpath/fast_check.h"
#include "rules/character_sets.h"
#include "rules/limits.h"
#include "simd/scan.h"
#include "validator/text.h"

namespace quillet {
namespace {

bool local_part_passes(std::string_view local, bool allow_smtputf8) {
    if (local.empty() || local.size() > kMaxLocalPartSize) return false;
    if (local.front() == '.' || local.back() == '.') return false;
    bool after_dot = false;
    for (const char c : local) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '.') {
            if (after_dot) return false;
            after_dot = true;
            continue;
        }
        after_dot = false;
        if (b >= 0x80) {
            if (!allow_smtputf8) return false;
        } else if (!is_local_byte(b)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Tiers 1 and 2 are one call into the active kernel.
bool fast_is_valid(std::string_view text, bool allow_smtputf8) {
    if (const std::optional<bool> verdict = fast_tiers(text)) return *verdict;
    return unicode_check(text, allow_smtputf8);
}

bool unicode_check(std::string_view text, bool allow_smtputf8) {
    const std::string_view trimmed = trim_whitespace(text);
    if (trimmed.empty()) return false;

    // Exactly one '@', found in one pass: for texts this short a plain loop beats two calls
    // to memchr.
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] != '@') continue;
        if (at != std::string_view::npos) return false;
        at = i;
    }
    if (at == std::string_view::npos) return false;
    const std::string_view local = trimmed.substr(0, at);
    const std::string_view domain = trimmed.substr(at + 1);

    if (!local_part_passes(local, allow_smtputf8)) return false;

    if (domain.empty() || domain.size() > kMaxDomainSize) return false;
    if (!contains_dot(domain)) return false;
    if (is_dotted_number(domain)) return false;

    if (is_all_ascii(domain)) return !check_labels(domain);
    // Only a non-ASCII domain needs IDNA; its ASCII form is of no use to a yes-or-no answer.
    return is_valid_non_ascii_domain(domain);
}

}  // namespace quillet
