// The Bidi Rule of RFC 5893 section 2, which every label of a domain name must satisfy once
// any label holds a right-to-left character.
#pragma once

#include <string_view>

namespace quillet::unicode {

struct BidiLabelFacts {
    // The label holds a character of bidi class R, AL or AN, which makes the whole name a
    // bidi domain name.
    bool has_right_to_left;
    // The six conditions of the rule hold. An empty label satisfies them.
    bool satisfies_rule;
};

BidiLabelFacts bidi_label_facts(std::u32string_view label) noexcept;

}  // namespace quillet::unicode
