// Texts made of one piece written many times over: the long local parts, labels and names
// that the length limits are tested with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::testing_support {

inline std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace quillet::testing_support
