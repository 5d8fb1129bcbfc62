// The CONTEXTJ rules of RFC 5892 Appendix A.1 and A.2, which say where the zero width
// joiner and non-joiner may stand in a label.
#pragma once

#include <string_view>

namespace quillet::unicode {

// Whether every U+200C ZERO WIDTH NON-JOINER and U+200D ZERO WIDTH JOINER in `label`
// stands where its rule allows; true for a label that holds neither.
bool satisfies_joiner_rules(std::u32string_view label) noexcept;

}  // namespace quillet::unicode
