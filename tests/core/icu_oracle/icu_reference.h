// ICU as the reference for the Unicode engine: the same UTS #46 profile and NFC, through
// ICU's own implementation, for the oracle tests, the oracle fuzz target and the benchmark.
// ICU's data is an older Unicode version (15.0 with ICU 72) than the engine's, so answers
// may rightly differ on the code points that is_changed_since_icu_data names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::icu_reference {

// ICU's UTS #46 ToASCII with the profile of idna_to_ascii, with two things ICU lacks put
// on top: the error bits of the checks this profile turns off (empty label, lengths,
// hyphens) are disregarded, and a decoded "xn--" label must not begin with "xn--" itself.
std::optional<std::string> to_ascii(std::string_view name);

// ICU's NFC of UTF-8 `text`, or nothing for ill-formed UTF-8.
std::optional<std::string> to_nfc(std::string_view text);

// Whether any property the engine uses differs for `code_point` between ICU's Unicode data
// and the engine's, or ICU's data leaves it unassigned.
bool is_changed_since_icu_data(char32_t code_point) noexcept;

// Whether well-formed UTF-8 `text`, or the Punycode after an "xn--" in it, holds a code
// point for which is_changed_since_icu_data.
bool holds_changed_code_point(std::string_view text);

}  // namespace quillet::icu_reference
