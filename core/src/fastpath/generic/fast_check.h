// The loops of fast_check and of the first two tiers of fast_is_valid, compiled once per
// kernel: simd/kernels/generic.h includes this file inside each kernel's namespace, after the
// chunk iteration and at_rule it builds on. No include guard, on purpose.

// The pre-checks for a text with a non-ASCII byte. They use the untrimmed text on purpose:
// a text that fails them is refused before the Unicode tier spends any work on it.
inline std::optional<bool> precheck_non_ascii(std::string_view text) noexcept {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    if (text.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view domain = text.substr(at + 1);
    if (at < 1 || at > kMaxLocalPartSize) return false;
    if (domain.size() < kMinDomainSize || domain.size() > kMaxDomainSize) return false;
    if (!contains_dot(domain)) return false;
    return std::nullopt;
}

// One pass of at_rule decides an all-ASCII text: no character class applies to it, only the
// '@' and a '.' after it. A high byte hands the text to the pre-checks, which refuse a
// second '@' as well, so at_rule may stop at a second '@' wherever it finds it.
[[gnu::always_inline]] inline std::optional<bool> kernel_fast_check(
    std::string_view text) noexcept {
    if (text.size() < kMinAddressSize || text.size() > kMaxAddressSize) return false;
    switch (at_rule<true>(text)) {
        case AtRule::kHighByte: return precheck_non_ascii(text);
        case AtRule::kBroken: return false;
        case AtRule::kHolds: break;
    }
    return true;
}

// Tiers 1 and 2 of the fast check. Up to 254 bytes, fast_check gives the verdict of
// long_ascii_check for every text that passes ascii_prescan (an all-ASCII text is judged by
// the very same rule), so it decides alone. Above that, fast_check refuses the length and
// only the long tier can accept.
inline std::optional<bool> kernel_fast_tiers(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n <= kMaxAddressSize) return kernel_fast_check(text);
    if (at_rule<true>(text) != AtRule::kHolds) return false;
    // No high byte anywhere; ascii_prescan still wants the tail (the last n % 8 bytes) free
    // of control bytes.
    for (std::size_t k = n - n % 8; k < n; ++k) {
        if (static_cast<unsigned char>(text[k]) < 0x20) return false;
    }
    return true;
}
