// The label rules of a plain-ASCII domain name, settled in one pass without IDNA.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "error_kind.h"

namespace quillet {

// What one pass over a name found. A name is plain when every byte is ASCII and no label
// begins with "xn--" in any letter case: its whole IDNA conversion is then ASCII
// lower-casing, which changes neither its dots, its label lengths nor which bytes are
// letters, digits or hyphens, so the label rules can be judged on the name as written.
struct PlainNameCheck {
    enum class Verdict : unsigned char {
        NotPlain,  // needs the full IDNA conversion; nothing else was decided
        Accepted,  // the ASCII form is the name lower-cased
        Refused,   // `kind` is the outcome
    };
    Verdict verdict;
    ValidationErrorKind kind;  // when Refused
    bool has_upper;            // when Accepted: whether lower-casing changes anything
};

// The outcome of the rules that follow the conversion (a name without a dot, a name of
// digits and dots only, then the first label that is empty, longer than 63 bytes, edged
// with a hyphen or holding a byte other than a letter, digit or hyphen), for a name
// already within the 253-byte limit.
PlainNameCheck check_plain_ascii_name(std::string_view name) noexcept;

// The fast check's verdict on a domain from one pass over its bytes.
enum class NameScan : unsigned char {
    Refused,    // no dot, digits and dots only, or an all-ASCII label breaks a label rule
    Accepted,   // all ASCII, and every rule holds
    NeedsIdna,  // holds a non-ASCII byte and nothing above refused it: only IDNA can tell
};

// The label rules (domain/label_rules.h), not digits and dots alone, and the need for a dot,
// in one pass over `name`, with no exception for "xn--" labels. A label of ASCII bytes alone
// between two dots (or an end) is refused even in a name with non-ASCII bytes elsewhere: IDNA
// leaves such a label as it is but for lower-casing, which the label rules do not see, and applies
// the same rules to it afterwards.
NameScan scan_name(std::string_view name) noexcept;

// Writes `text` with A to Z turned into a to z, every other byte unchanged, to `out`,
// which has room for text.size() bytes and does not overlap `text`.
void copy_ascii_lower(char* out, std::string_view text) noexcept;

}  // namespace quillet
