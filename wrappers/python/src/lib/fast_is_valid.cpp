#include "lib/fast_is_valid.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "bytes.h"
#include "domain/ascii_name.h"
#include "domain/validate_domain.h"
#include "fastpath/fast_check.h"
#include "rules/character_sets.h"
#include "rules/limits.h"
#include "unicode/utf8.h"
#include "validator/text.h"

namespace quillet {
namespace {

// The size of the local part, checked character by character while looking for the '@' that
// ends it; nothing when no '@' comes within the 64-byte limit, a character breaks a rule or
// a non-ASCII sequence is ill-formed UTF-8 (bytes from a buffer nobody validated, an Arrow
// column's, may not be text at all). A second '@' is left to the domain, whose label rules
// refuse it as they refuse every byte that is not a letter, digit or hyphen, before IDNA and
// after it alike.
std::optional<std::size_t> scan_local_part(std::string_view text, bool allow_smtputf8) {
    static_assert(!is_label_byte('@'));
    const std::size_t end = std::min(text.size(), kMaxLocalPartSize + 1);
    // Set at the start too: a leading '.' is refused like a doubled one, and so is an empty
    // local part or one ending in '.', when the '@' follows.
    bool after_dot = true;
    for (std::size_t i = 0; i < end;) {
        const unsigned char b = byte_at(text, i);
        if (b >= 0x80) {
            char32_t code_point;
            if (!allow_smtputf8 || !unicode::next_code_point(text, i, code_point)) {
                return std::nullopt;
            }
            after_dot = false;
            continue;
        }
        if (b == '@') {
            if (after_dot) return std::nullopt;
            return i;
        }
        if (b == '.') {
            if (after_dot) return std::nullopt;
            after_dot = true;
        } else if (is_local_byte(b)) {
            after_dot = false;
        } else {
            return std::nullopt;
        }
        ++i;
    }
    return std::nullopt;
}

}  // namespace

// Tiers 1 and 2 are one call into the active kernel.
bool fast_is_valid(std::string_view text, bool allow_smtputf8) {
    if (const std::optional<bool> verdict = fast_tiers(text)) return *verdict;
    return unicode_check(text, allow_smtputf8);
}

bool unicode_check(std::string_view text, bool allow_smtputf8) {
    const std::string_view trimmed = trim_whitespace(text);
    const std::optional<std::size_t> at = scan_local_part(trimmed, allow_smtputf8);
    if (!at) return false;
    const std::string_view domain = trimmed.substr(*at + 1);
    if (domain.empty() || domain.size() > kMaxDomainSize) return false;
    switch (scan_name(domain)) {
        case NameScan::Refused: return false;
        case NameScan::Accepted: return true;
        // Its ASCII form is of no use to a yes-or-no answer, so it is never built.
        case NameScan::NeedsIdna: break;
    }
    return is_valid_non_ascii_domain(domain);
}

}  // namespace quillet
