/*
 * Accepts a label unless a zero-width joiner or non-joiner in it lacks the context it needs: a
 * virama just before admits either, and the non-joiner may instead pass by the joining types
 * around it.
 */
#include "unicode/joiner_rule.h"

#include <cstddef>
#include <cstdint>

#include "unicode/properties.h"

namespace quillet::unicode {

namespace {

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr std::uint8_t kViramaClass = 9;

// A joiner at index 0 has nothing before it, so the test fails without reading label[-1].
bool follows_virama(std::u32string_view label, std::size_t at) noexcept {
    return at > 0 && combining_class(label[at - 1]) == kViramaClass;
}

// The non-joiner's second way in: (L|D) T* ZWNJ T* (R|D), transparent characters skipped on
// both sides.
bool joins_on_both_sides(std::u32string_view label, std::size_t at) noexcept {
    using enum JoiningType;
    JoiningType before = non_joining;
    // Decrementing in the body keeps the unsigned index from wrapping: `at` = 2 reads 1, then 0,
    // and stops.
    for (std::size_t i = at; i > 0;) {
        before = joining_type(label[--i]);
        if (before != transparent) break;
    }
    // A scan that ran off the label leaves non_joining or transparent here, and both are refused.
    if (before != left && before != dual) return false;
    JoiningType after = non_joining;
    for (std::size_t i = at + 1; i < label.size(); ++i) {
        after = joining_type(label[i]);
        if (after != transparent) break;
    }
    return after == right || after == dual;
}

}  // namespace

bool satisfies_joiner_rules(std::u32string_view label) noexcept {
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == kZeroWidthJoiner) {
            if (!follows_virama(label, i)) return false;
        } else if (label[i] == kZeroWidthNonJoiner) {
            if (!follows_virama(label, i) && !joins_on_both_sides(label, i)) return false;
        }
    }
    // An empty label, or one with neither character, passes.
    return true;
}

}  // namespace quillet::unicode
