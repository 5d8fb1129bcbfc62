// The ACE prefix that marks a label as the Punycode form of a non-ASCII label.
#pragma once

#include <string_view>

namespace quillet {

// Whether `label` begins with "xn--", in any letter case.
constexpr bool starts_with_ace_prefix(std::string_view label) noexcept {
    // OR-ing 0x20 folds only 'X' onto 'x' and 'N' onto 'n'.
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

}  // namespace quillet
