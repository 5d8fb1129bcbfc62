#include "fastpath/fast_check.h"

#include <cstddef>
#include <cstdint>

#include "rules/limits.h"
#include "simd/byte_classes.h"
#include "simd/scan.h"

namespace quillet {
namespace {

// The pre-checks for a text with a non-ASCII byte. They use the untrimmed text on purpose:
// a text that fails them is refused before the Unicode tier spends any work on it.
std::optional<bool> precheck_non_ascii(std::string_view text) noexcept {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    if (text.find('@', at + 1) != std::string_view::npos) return false;
    const std::size_t local_size = at;
    const std::string_view domain = text.substr(at + 1);
    if (local_size < 1 || local_size > kMaxLocalPartSize) return false;
    if (domain.size() < kMinDomainSize || domain.size() > kMaxDomainSize) return false;
    if (!contains_dot(domain)) return false;
    return std::nullopt;
}

// One classification of the whole text replaces the scan for '@' and '.': with the masks in
// hand, the count, the position of the '@' and a '.' after it are a few bit operations.
template <std::size_t Words>
std::optional<bool> fast_check_words(std::string_view text) noexcept {
    const std::size_t n = text.size();
    const ByteClasses<Words> c = classify_bytes<Words, false>(text);
    // A second '@' before the first non-ASCII byte is refused by the pre-checks as well,
    // so any non-ASCII text can go to them directly.
    if (any(c.high)) return precheck_non_ascii(text);

    // All ASCII: no character class applies, only the '@' and a '.' after it.
    if (!exactly_one(c.at)) return false;
    const std::size_t at = first_set(c.at);
    if (at == 0 || at == n - 1) return false;
    std::uint64_t dots_after_at = 0;
    for (std::size_t k = 0; k < Words; ++k) dots_after_at |= c.dot[k] & ~bits_below(k, at + 1);
    return dots_after_at != 0;
}

}  // namespace

std::optional<bool> fast_check(std::string_view text) noexcept {
    if (text.size() < kMinAddressSize || text.size() > kMaxAddressSize) return false;
    return with_mask_words(text.size(), [&]<std::size_t Words>() {
        return fast_check_words<Words>(text);
    });
}

}  // namespace quillet
