// Word-at-a-time scans over an address text. None allocates, fails or reads outside the
// text. All but contains_dot run in the active kernel (simd/kernel_table.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "simd/kernel_table.h"

namespace quillet {

// No whole word (the 8-byte words at offsets 0, 8, ... that end inside the text) holds a
// byte >= 0x80 and every tail byte (the last size % 8) is in 0x20..0x7F. Control bytes
// inside whole words pass.
inline bool ascii_prescan(std::string_view text) noexcept {
    return active_kernel().ascii_prescan(text);
}

// Number of '@' bytes in the whole text.
inline std::size_t count_at_signs(std::string_view text) noexcept {
    return active_kernel().count_at_signs(text);
}

// Offset of the first '@', if any.
inline std::optional<std::size_t> find_at_sign(std::string_view text) noexcept {
    return active_kernel().find_at_sign(text);
}

// Whether some byte is '.'.
bool contains_dot(std::string_view bytes) noexcept;

// Verdict for a text of 32 bytes or more that passed ascii_prescan: exactly one '@', not
// first or last, and a '.' after it.
inline bool long_ascii_check(std::string_view text) noexcept {
    return active_kernel().long_ascii_check(text);
}

}  // namespace quillet
