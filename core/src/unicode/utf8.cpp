/*
 * Both whole-text loops step through next_code_point, so decoding and validation accept exactly
 * the same bytes; append_utf8 goes the other way, one code point per call.
 */
#include "unicode/utf8.h"

namespace quillet::unicode {

bool decode_utf8(std::string_view text, std::u32string& out) {
    std::size_t pos = 0;
    char32_t code_point;
    // next_code_point reads its first byte without a bounds check, so this test must come before
    // each call; empty text succeeds.
    while (pos < text.size()) {
        if (!next_code_point(text, pos, code_point)) return false;
        out.push_back(code_point);
    }
    return true;
}

bool is_well_formed_utf8(std::string_view text) noexcept {
    std::size_t pos = 0;
    char32_t code_point;
    while (pos < text.size()) {
        if (!next_code_point(text, pos, code_point)) return false;
    }
    return true;
}

// The tests run upward, so each value takes its shortest form, the only one next_code_point
// accepts.
void append_utf8(char32_t code_point, std::string& out) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        // For example, U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

}  // namespace quillet::unicode
