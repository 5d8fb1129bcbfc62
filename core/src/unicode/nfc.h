// Normalization Form C (UAX #15) over code points.
#pragma once

#include <string>
#include <string_view>

namespace quillet::unicode {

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
