// The fast check applied to every address of a list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillet {

// One verdict per text, in order (1 valid, 0 not), in an array allocated once with
// capacity exactly texts.size(); an empty list allocates nothing.
std::vector<std::uint8_t> batch_check(std::span<const std::string_view> texts,
                                      bool allow_smtputf8);

}  // namespace quillet
