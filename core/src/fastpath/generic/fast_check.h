// The loops of fast_check and of the first two tiers of fast_is_valid, compiled once per
// kernel: simd/kernels/generic.h includes this file inside each kernel's namespace, after the
// chunk classification and the scans it builds on. No include guard, on purpose.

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

// One classification of the whole text replaces the scan for '@' and '.': with the masks in
// hand, the count, the position of the '@' and a '.' after it are a few bit operations.
template <std::size_t Words>
inline std::optional<bool> fast_check_words(std::string_view text) noexcept {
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

inline std::optional<bool> kernel_fast_check(std::string_view text) noexcept {
    if (text.size() < kMinAddressSize || text.size() > kMaxAddressSize) return false;
    return with_mask_words(text.size(), [&]<std::size_t Words>() {
        return fast_check_words<Words>(text);
    });
}

// Above this size one pass of at_rule costs less than the masks of the whole text.
constexpr std::size_t kMaskedLengthMax = 64;

// Tiers 1 and 2 of the fast check. A text that passes ascii_prescan gets the verdict of
// long_ascii_check; up to 254 bytes, fast_check gives that same verdict (it judges an
// all-ASCII text by the very same rule), so only the cheaper of the two needs to run.
inline std::optional<bool> kernel_fast_tiers(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n <= kMaskedLengthMax) return kernel_fast_check(text);
    switch (at_rule<true>(text)) {
        case AtRule::kHighByte:
            // ascii_prescan fails, and fast_check decides: no verdict at most.
            return n > kMaxAddressSize ? std::optional<bool>(false) : kernel_fast_check(text);
        case AtRule::kBroken:
            // By both tiers: a broken '@' rule is false in tier 1 and in tier 2 alike.
            return false;
        case AtRule::kHolds:
            break;
    }
    if (n <= kMaxAddressSize) return true;
    // Tier 1 applies only if the tail (the last n % 8 bytes) holds no control byte;
    // otherwise tier 2 refuses the length. The high bytes are known to be absent.
    for (std::size_t k = n - n % 8; k < n; ++k) {
        if (static_cast<unsigned char>(text[k]) < 0x20) return false;
    }
    return true;
}
