// The zero-copy check behind is_valid_ultra.
#pragma once

#include <string_view>

namespace quillet {

// One left-to-right pass of a six-state machine over the bytes; no allocation, no options.
// Every text it accepts is accepted by fast_is_valid, and it accepts no non-ASCII address.
bool ultra_check(std::string_view text) noexcept;

}  // namespace quillet
