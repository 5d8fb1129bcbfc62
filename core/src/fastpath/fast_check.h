// The structural pass of the fast check, run by the active kernel (simd/kernel.h).
#pragma once

#include <optional>
#include <string_view>

#include "simd/kernel.h"

namespace quillet {

// Decides every all-ASCII text; for a text with a non-ASCII byte that passes the
// pre-checks it gives no verdict (std::nullopt) and the Unicode tier decides.
inline std::optional<bool> fast_check(std::string_view text) noexcept {
    return active_kernel().fast_check(text);
}

// The first two tiers of fast_is_valid in one call: the long plain-ASCII verdict
// (long_ascii_check) for a text of 32 bytes or more that passes ascii_prescan, fast_check's
// verdict for any other text.
inline std::optional<bool> fast_tiers(std::string_view text) noexcept {
    return active_kernel().fast_tiers(text);
}

}  // namespace quillet
