#include "simd/scan.h"

#include <cstring>

namespace quillet {
namespace {

// Below this size a plain loop beats the call into memchr.
constexpr std::size_t kDotLoopMax = 15;

}  // namespace

bool contains_dot(std::string_view bytes) noexcept {
    if (bytes.size() > kDotLoopMax) {
        return std::memchr(bytes.data(), '.', bytes.size()) != nullptr;
    }
    for (const char c : bytes) {
        if (c == '.') return true;
    }
    return false;
}

}  // namespace quillet
