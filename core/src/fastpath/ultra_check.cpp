#include "fastpath/ultra_check.h"

#include <cstddef>
#include <cstdint>

#include "rules/limits.h"
#include "simd/byte_classes.h"

namespace quillet {
namespace {

// The six-state machine (Start, Local, LocalDot, AfterAt, Label, LabelDot) evaluated for all
// bytes at once. The state before a byte follows from the byte before it: once the first '@'
// is known, a byte after a '.' is in LocalDot or LabelDot, the first byte in Start, the byte
// after the '@' in AfterAt; those "open" positions refuse only '.', '@' (and '-' in the
// domain) and take anything else. Every other byte must be in its part's character set, of
// which '.' is a member. Any byte that breaks its rule makes the text invalid, exactly as
// the machine stops at it.
template <std::size_t Words>
bool ultra_check_words(std::string_view text) noexcept {
    const std::size_t n = text.size();
    const ByteClasses<Words> c = classify_bytes<Words>(text);
    const std::size_t at = first_set(c.at);
    if (at >= n || at == 0 || at == n - 1 || !exactly_one(c.at)) return false;
    // ".@" ends in LocalDot; a final '.' ends in LabelDot.
    if (is_set(c.dot, at - 1) || is_set(c.dot, n - 1)) return false;

    std::uint64_t broken = 0;
    std::uint64_t domain_dots = 0;
    std::uint64_t carried_dot = 0;
    for (std::size_t k = 0; k < Words; ++k) {
        const std::uint64_t after_dot = (c.dot[k] << 1) | carried_dot;
        carried_dot = c.dot[k] >> 63;
        const std::uint64_t open = after_dot | bit_at(k, 0) | bit_at(k, at + 1);
        const std::uint64_t local = bits_below(k, at);
        const std::uint64_t domain = bits_below(k, n) & ~bits_below(k, at + 1);
        broken |= local & ((open & (c.dot[k] | c.at[k])) | (~open & ~c.local[k]));
        broken |= domain & ((open & (c.dot[k] | c.at[k] | c.hyphen[k])) | (~open & ~c.label[k]));
        domain_dots |= domain & c.dot[k];
    }
    return broken == 0 && domain_dots != 0;
}

}  // namespace

bool ultra_check(std::string_view text) noexcept {
    if (text.size() < kMinAddressSize || text.size() > kMaxAddressSize) return false;
    return with_mask_words(text.size(), [&]<std::size_t Words>() {
        return ultra_check_words<Words>(text);
    });
}

}  // namespace quillet
