// Strict UTF-8 decoding and encoding between address text and code points.
#pragma once

#include <array>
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

// What a lead byte of 0x80 or above says of its sequence: its length (0 when it leads none:
// a continuation byte, C0, C1 or F5..FF), the bits of the value it holds, and the range of
// the second byte, which rules out overlong forms, surrogates and values above U+10FFFF
// (Unicode's table of well-formed sequences).
struct Utf8Lead {
    unsigned char length = 0;
    unsigned char value_mask = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

constexpr std::array<Utf8Lead, 128> make_utf8_leads() {
    std::array<Utf8Lead, 128> leads{};
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) leads[lead - 0x80] = {2, 0x1F, 0x80, 0xBF};
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) leads[lead - 0x80] = {3, 0x0F, 0x80, 0xBF};
    for (unsigned lead = 0xF0; lead <= 0xF4; ++lead) leads[lead - 0x80] = {4, 0x07, 0x80, 0xBF};
    leads[0xE0 - 0x80].low = 0xA0;
    leads[0xED - 0x80].high = 0x9F;
    leads[0xF0 - 0x80].low = 0x90;
    leads[0xF4 - 0x80].high = 0x8F;
    return leads;
}

inline constexpr std::array<Utf8Lead, 128> kUtf8Leads = make_utf8_leads();

// Decodes the sequence that starts at `text[pos]`, which must be inside `text`, into `out`
// and moves `pos` past it. Returns false on an ill-formed sequence, as decode_utf8 does.
// Inline for the loops that check text as they decode it; one table look-up per lead byte
// rather than a chain of range tests.
inline bool next_code_point(std::string_view text, std::size_t& pos, char32_t& out) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    }
    const Utf8Lead& info = kUtf8Leads[lead - 0x80];
    const std::size_t length = info.length;
    if (length == 0 || left < length || bytes[1] < info.low || bytes[1] > info.high) return false;
    char32_t value = ((lead & info.value_mask) << 6) | (bytes[1] & 0x3F);
    for (std::size_t k = 2; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) return false;
        value = (value << 6) | (bytes[k] & 0x3F);
    }
    out = value;
    pos += length;
    return true;
}

}  // namespace quillet::unicode
