// Strict UTF-8 decoding and encoding between address text and code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::unicode {

// Appends the code points of `text` to `out`. Returns false, with `out` in an unspecified
// state, on any ill-formed sequence: truncated, overlong, a surrogate, or above U+10FFFF.
// Reads only inside `text`.
bool decode_utf8(std::string_view text, std::u32string& out);

// Whether `text` is well-formed UTF-8: no truncated or overlong sequence, no surrogate,
// nothing above U+10FFFF. Every str gives such bytes; a buffer nobody validated may not.
bool is_well_formed_utf8(std::string_view text) noexcept;

// Appends the UTF-8 form of a valid scalar value to `out`.
void append_utf8(char32_t code_point, std::string& out);

// Decodes the sequence that starts at `text[pos]`, which must be inside `text`, into `out`
// and moves `pos` past it. Returns false on an ill-formed sequence, as decode_utf8 does.
// Inline for the loops that check text as they decode it.
inline bool next_code_point(std::string_view text, std::size_t& pos, char32_t& out) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    }
    // The second byte's range depends on the lead byte, which rules out overlong forms,
    // surrogates and values above U+10FFFF (Unicode's table of well-formed sequences).
    std::size_t length;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return false;  // a continuation byte, C0, C1 or F5..FF
    }
    if (left < length || bytes[1] < low || bytes[1] > high) return false;
    value = (value << 6) | (bytes[1] & 0x3F);
    for (std::size_t k = 2; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) return false;
        value = (value << 6) | (bytes[k] & 0x3F);
    }
    out = value;
    pos += length;
    return true;
}

}  // namespace quillet::unicode
