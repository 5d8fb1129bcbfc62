// The zero-copy check behind is_valid_ultra, run by the active kernel (simd/kernel_table.h).
#pragma once

#include <string_view>

#include "simd/kernel_table.h"

namespace quillet {

// One left-to-right pass of a six-state machine over the bytes; no allocation, no options.
// Every text it accepts is accepted by fast_is_valid, and it accepts no non-ASCII address.
inline bool ultra_check(std::string_view text) noexcept {
    return active_kernel().ultra_check(text);
}

}  // namespace quillet
