// Normalization Form C (UAX #15) over code points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "unicode/char_class.h"
#include "unicode/properties.h"
#include "unicode/table_types.h"

namespace quillet::unicode {

// One step of the quick check, for loops that look the class record up anyway: `cls` is the
// record of the next code point, `last_class` carries the combining class between steps and
// starts at 0. False means "no" or "maybe".
inline bool nfc_quick_check_step(const generated::CharClass& cls,
                                 std::uint8_t& last_class) noexcept {
    if (cls.nfc_quick_check != static_cast<std::uint8_t>(NfcQuickCheck::yes)) return false;
    if (cls.combining_class != 0 && last_class > cls.combining_class) return false;
    last_class = cls.combining_class;
    return true;
}

// Below U+0300 every code point is a starter that is NFC on its own and composes with nothing
// before it.
inline constexpr char32_t kFirstNonTrivialForNfc = 0x300;

// The same step for a code point, looking its class record up only when it may need it.
inline bool nfc_quick_check_step(char32_t c, std::uint8_t& last_class) noexcept {
    if (c < kFirstNonTrivialForNfc) {
        last_class = 0;
        return true;
    }
    return nfc_quick_check_step(char_class(c), last_class);
}

// Whether `text` is already in NFC by the quick check alone; false means "no" or "maybe".
bool is_nfc_quick(std::u32string_view text) noexcept;

// Replaces `text` with its NFC form; returns at once when the quick check says it already is.
void normalize_nfc(std::u32string& text);

// The quick check on UTF-8 text, decoding as it goes; false also for ill-formed UTF-8.
bool is_nfc_quick_utf8(std::string_view text) noexcept;

// Appends the NFC form of UTF-8 `text` to `out`, without the quick check. Returns false,
// with `out` in an unspecified state, if `text` is ill-formed.
bool append_nfc_utf8(std::string_view text, std::string& out);

}  // namespace quillet::unicode
