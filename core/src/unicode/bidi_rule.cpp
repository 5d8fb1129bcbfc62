#include "unicode/bidi_rule.h"

#include <cstdint>

#include "unicode/properties.h"

namespace quillet::unicode {

namespace {

using Classes = std::uint32_t;

constexpr Classes bit(BidiClass c) noexcept { return Classes{1} << static_cast<unsigned>(c); }

template <class... Rest>
constexpr Classes bits(BidiClass first, Rest... rest) noexcept {
    return (bit(first) | ... | bit(rest));
}

using enum BidiClass;

// Conditions 2 and 5: the classes each direction of label may hold at all.
constexpr Classes kAllowedRightToLeft = bits(R, AL, AN, EN, ES, CS, ET, ON, BN, NSM);
constexpr Classes kAllowedLeftToRight = bits(L, EN, ES, CS, ET, ON, BN, NSM);
// Conditions 3 and 6: the classes the last character other than NSM may have.
constexpr Classes kEndRightToLeft = bits(R, AL, EN, AN);
constexpr Classes kEndLeftToRight = bits(L, EN);

}  // namespace

BidiLabelFacts bidi_label_facts(std::u32string_view label) noexcept {
    if (label.empty()) return {false, true};
    Classes present = 0;
    BidiClass last_not_nsm = NSM;
    for (const char32_t c : label) {
        const BidiClass cls = bidi_class(c);
        present |= bit(cls);
        if (cls != NSM) last_not_nsm = cls;
    }
    const bool has_right_to_left = (present & bits(R, AL, AN)) != 0;

    // Condition 1: the first character sets the direction of the label.
    const BidiClass first = bidi_class(label.front());
    bool satisfies_rule = false;
    if (first == L) {
        satisfies_rule =
            (present & ~kAllowedLeftToRight) == 0 && (bit(last_not_nsm) & kEndLeftToRight) != 0;
    } else if (first == R || first == AL) {
        // Condition 4: European and Arabic digits do not mix.
        satisfies_rule = (present & ~kAllowedRightToLeft) == 0 &&
                         (bit(last_not_nsm) & kEndRightToLeft) != 0 &&
                         (present & bits(EN, AN)) != bits(EN, AN);
    }
    return {has_right_to_left, satisfies_rule};
}

}  // namespace quillet::unicode
