#include "fastpath/fast_check.h"

#include <cstddef>

#include "simd/scan.h"

namespace quillet {
namespace {

constexpr std::size_t kMinLength = 3;
constexpr std::size_t kMaxLength = 254;
constexpr std::size_t kMaxLocal = 64;
constexpr std::size_t kMinDomain = 3;
constexpr std::size_t kMaxDomain = 253;

// The pre-checks for a text with a non-ASCII byte. They use the untrimmed text on purpose:
// a text that fails them is refused before the Unicode tier spends any work on it.
std::optional<bool> precheck_non_ascii(std::string_view text) noexcept {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    if (text.find('@', at + 1) != std::string_view::npos) return false;
    const std::size_t local_size = at;
    const std::string_view domain = text.substr(at + 1);
    if (local_size < 1 || local_size > kMaxLocal) return false;
    if (domain.size() < kMinDomain || domain.size() > kMaxDomain) return false;
    if (!contains_dot(domain)) return false;
    return std::nullopt;
}

}  // namespace

std::optional<bool> fast_check(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n < kMinLength || n > kMaxLength) return false;

    bool seen_at = false;
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '@') {
            if (seen_at) return false;
            seen_at = true;
            at = i;
        } else if (b >= 0x80) {
            return precheck_non_ascii(text);
        }
    }

    // All ASCII: no character class applies, only the '@' and a '.' after it.
    if (!seen_at || at == 0 || at == n - 1) return false;
    return contains_dot(text.substr(at + 1));
}

}  // namespace quillet
