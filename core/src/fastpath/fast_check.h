// The structural pass of the fast check, run by the active kernel (simd/kernel_table.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "simd/kernel_table.h"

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

// The most texts fast_tiers_each takes in one call: its undecided texts come back as the bits
// of one word.
inline constexpr std::size_t kTiersBlockSize = 64;

// fast_tiers of each of up to kTiersBlockSize texts, with one call into the kernel for all:
// verdicts[k] is 1 or 0 for text k, and bit k of the result is set where text k has no
// verdict (verdicts[k] is then 0).
inline std::uint64_t fast_tiers_each(std::span<const std::string_view> texts,
                                     std::uint8_t* verdicts) noexcept {
    return active_kernel().fast_tiers_each(texts, verdicts);
}

}  // namespace quillet
