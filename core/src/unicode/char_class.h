// The generated class record of a code point, inline for the loops that read it per
// character (the normalizer); properties.h gives the same data one property at a time.
#pragma once

#include "unicode/generated/char_class_data.h"
#include "unicode/table_types.h"

namespace quillet::unicode {

inline const generated::CharClass& char_class(char32_t code_point) noexcept {
    // Values above U+10FFFF are no code points: left-to-right, non-joining, class 0, NFC.
    static constexpr generated::CharClass kNoCodePoint{0, 0, 0, 0, 0};
    if (code_point > generated::kMaxCodePoint) return kNoCodePoint;
    return generated::kCharClasses[generated::two_stage_lookup(
        generated::kCharClassIndexStage1, generated::kCharClassIndexStage2,
        generated::kCharClassIndexShift, code_point)];
}

}  // namespace quillet::unicode
