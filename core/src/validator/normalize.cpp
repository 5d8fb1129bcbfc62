#include "validator/normalize.h"

#include <algorithm>

#include "internal_fault.h"
#include "unicode/nfc.h"
#include "unicode/utf8.h"

namespace quillet {

std::string to_nfc(std::string_view text) {
    // Plain ASCII is NFC already.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        return std::string(text);
    }
    std::u32string code_points;
    code_points.reserve(text.size());
    if (!unicode::decode_utf8(text, code_points)) {
        throw InternalFault("the text to normalize is not valid UTF-8");
    }
    if (unicode::is_nfc_quick(code_points)) return std::string(text);
    unicode::normalize_nfc(code_points);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const char32_t c : code_points) unicode::append_utf8(c, out);
    return out;
}

}  // namespace quillet
