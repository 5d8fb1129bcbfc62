// The loops of fast_check and of the first two tiers of fast_is_valid, compiled once per
// kernel: simd/kernels/generic.h includes this file inside each kernel's namespace, after the
// chunk iteration and at_rule it builds on. No include guard, on purpose.

// The pre-checks for a text with a non-ASCII byte. They use the untrimmed text on purpose:
// a text that fails them is refused before the Unicode tier spends any work on it. Out of
// line: few texts need them, and the loops that inline the plain-ASCII rule stay small.
[[gnu::noinline]] inline std::optional<bool> precheck_non_ascii(std::string_view text) noexcept {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    if (text.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view domain = text.substr(at + 1);
    if (at < 1 || at > kMaxLocalPartSize) return false;
    if (domain.size() < kMinDomainSize || domain.size() > kMaxDomainSize) return false;
    if (!contains_dot(domain)) return false;
    return std::nullopt;
}

// at_rule on the masks of a whole text of at most 64 bytes: exactly one '@', not first, and
// a '.' after it, which also keeps the '@' from being last. With a single '@' bit, the dot
// mask has a bit above it exactly when it is the greater number.
constexpr bool at_rule_holds(std::uint64_t at, std::uint64_t dot) noexcept {
    return (at & (at - 1)) == 0 && at > 1 && dot > at;
}

// precheck_non_ascii on the masks of a whole text of at most 64 bytes: at_rule_holds covers
// all of it but the domain's least size. A '@' at bit k leaves n - k - 1 bytes after it.
constexpr bool short_precheck_passes(std::uint64_t at, std::uint64_t dot, std::size_t n) noexcept {
    return at_rule_holds(at, dot) &&
           n - static_cast<std::size_t>(std::countr_zero(at)) > kMinDomainSize;
}

// One pass of at_rule decides an all-ASCII text: no character class applies to it, only the
// '@' and a '.' after it. A high byte hands the text to the pre-checks, which refuse a
// second '@' as well, so at_rule may stop at a second '@' wherever it finds it.
[[gnu::noinline]] inline std::optional<bool> fast_check_over_64(std::string_view text) noexcept {
    switch (at_rule<true>(text)) {
        case AtRule::kHighByte: return precheck_non_ascii(text);
        case AtRule::kBroken: return false;
        case AtRule::kHolds: break;
    }
    return true;
}

// Up to 64 bytes, most addresses, the masks of the whole text decide at once. Every longer
// text and every rare case goes to a function of its own as the last step, so the common
// path saves no register on the way in and out.
[[gnu::always_inline]] inline std::optional<bool> kernel_fast_check(
    std::string_view text) noexcept {
    if (text.size() < kMinAddressSize || text.size() > kMaxAddressSize) return false;
    if (text.size() > kMaskWidth) return fast_check_over_64(text);
    const ChunkBits c = classify_up_to_64<false>(text);
    if (c.high == 0) return at_rule_holds(c.at, c.dot);
    if (!short_precheck_passes(c.at, c.dot, text.size())) return false;
    return std::nullopt;
}

// Above 254 bytes fast_check refuses the length and only the long plain-ASCII tier can
// accept.
[[gnu::noinline]] inline std::optional<bool> fast_tiers_over_254(std::string_view text) noexcept {
    if (at_rule<true>(text) != AtRule::kHolds) return false;
    // No high byte anywhere; ascii_prescan still wants the tail (the last n % 8 bytes) free
    // of control bytes.
    const std::size_t n = text.size();
    for (std::size_t k = n - n % 8; k < n; ++k) {
        if (static_cast<unsigned char>(text[k]) < 0x20) return false;
    }
    return true;
}

// Tiers 1 and 2 of the fast check. Up to 254 bytes, fast_check gives the verdict of
// long_ascii_check for every text that passes ascii_prescan (an all-ASCII text is judged by
// the very same rule), so it decides alone.
inline std::optional<bool> kernel_fast_tiers(std::string_view text) noexcept {
    if (text.size() <= kMaxAddressSize) return kernel_fast_check(text);
    return fast_tiers_over_254(text);
}

// kernel_fast_tiers over many texts. The loop settles the common case alone, a plain-ASCII
// text of 3 to 64 bytes, with no call in it (so its constants stay in registers); the texts
// it leaves, longer ones and those with a high byte, take the single-text paths afterwards.
inline std::uint64_t kernel_fast_tiers_each(std::span<const std::string_view> texts,
                                            std::uint8_t* verdicts) noexcept {
    std::uint64_t left = 0;
    std::uint64_t undecided = 0;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string_view text = texts[k];
        if (text.size() - kMinAddressSize <= kMaskWidth - kMinAddressSize) {
            const ChunkBits c = classify_up_to_64<false>(text);
            const bool high = c.high != 0;
            verdicts[k] = !high && at_rule_holds(c.at, c.dot);
            undecided |= std::uint64_t{high && short_precheck_passes(c.at, c.dot, text.size())}
                         << k;
        } else {
            verdicts[k] = 0;
            left |= std::uint64_t{text.size() > kMaskWidth} << k;
        }
    }
    for (; left != 0; left &= left - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(left));
        const std::string_view text = texts[k];
        // The paths kernel_fast_tiers would take, called directly.
        const std::optional<bool> verdict =
            text.size() <= kMaxAddressSize ? fast_check_over_64(text) : fast_tiers_over_254(text);
        verdicts[k] = verdict.value_or(false);
        undecided |= std::uint64_t{!verdict} << k;
    }
    return undecided;
}
