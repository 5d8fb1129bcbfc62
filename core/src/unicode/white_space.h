// The Unicode White_Space property: what may surround an address and is trimmed away.
#pragma once

namespace quillet::unicode {

// Exactly these 25 code points.
constexpr bool is_white_space(char32_t cp) noexcept {
    if (cp <= 0x7F) return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20;
    switch (cp) {
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace quillet::unicode
