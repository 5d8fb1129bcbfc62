// The structural pass of the fast check.
#pragma once

#include <optional>
#include <string_view>

namespace quillet {

// Decides every all-ASCII text; for a text with a non-ASCII byte that passes the
// pre-checks it gives no verdict (std::nullopt) and the Unicode tier decides.
std::optional<bool> fast_check(std::string_view text) noexcept;

}  // namespace quillet
