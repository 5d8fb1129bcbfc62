// A text as the code units of a Python str hold it, one code point each (Latin-1, UCS-2 or
// UCS-4 storage): what a caller that has encoded a str to UTF-8 can hand on, so that a check
// decoding a part of it reads that part's code points where they lie instead.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

namespace quillet::unicode {

using CodeUnitText = std::variant<std::span<const std::uint8_t>, std::span<const std::uint16_t>,
                                  std::span<const std::uint32_t>>;

}  // namespace quillet::unicode
