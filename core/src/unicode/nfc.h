// Normalization Form C (UAX #15) over code points.
#pragma once

#include <string>
#include <string_view>

namespace quillet::unicode {

// Whether `text` is already in NFC by the quick check alone; false means "no" or "maybe".
bool is_nfc_quick(std::u32string_view text) noexcept;

// Replaces `text` with its NFC form; returns at once when the quick check says it already is.
void normalize_nfc(std::u32string& text);

}  // namespace quillet::unicode
