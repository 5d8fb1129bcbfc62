// The loop of ultra_check, compiled once per kernel: simd/kernels/generic.h includes this
// file inside each kernel's namespace, after the classification it builds on. No include
// guard, on purpose.

// The six-state machine (Start, Local, LocalDot, AfterAt, Label, LabelDot) evaluated on the
// masks of a whole text, one piece after the other. The state before a byte follows from the
// bytes before it: the first byte is in Start, a byte after a '.' in LocalDot or LabelDot,
// the byte after the first '@' in AfterAt. Those "open" bytes refuse only '.' and '@' (and
// '-' in the domain) and take anything else; every other byte must be in its part's set, of
// which '.' is a member and '@' is not, so a second '@' breaks the rule where it stands. Any
// byte that breaks its rule makes the text invalid, exactly as the machine stops at it. From
// one piece to the next only two facts pass: whether the first '@' lies behind, and whether
// the piece's last byte opens the next one.
class UltraRule {
public:
    // Where a piece lies, when the caller knows it: wholly before the first '@' (it holds
    // none) or wholly after it. The rule then drops the terms that cannot apply.
    enum class Side { kUnknown, kLocalPart, kDomain };

    // The masks of the next piece of Width bytes. `fresh` marks the bytes it judges: those the
    // text has that no piece before judged. A last piece that overlaps the one before it
    // gives the bytes it shares with it the same open state from within, so only its fresh
    // bytes count and the carry into its first byte is never read. A piece that is the whole
    // text, its masks zero above it, needs no `fresh` but for the domain's end: its local
    // part, when it has one, lies below the '@'.
    template <std::size_t Width, Side Where = Side::kUnknown, bool WholeText = false>
    [[gnu::always_inline]] void add(const ChunkBits& c, std::uint64_t fresh) noexcept {
        const auto only_fresh = [fresh](std::uint64_t mask) {
            return WholeText ? mask : mask & fresh;
        };
        const std::uint64_t before_at = Where == Side::kLocalPart ? ~0ULL
                                        : Where == Side::kDomain  ? 0
                                                                  : before_at_;
        const std::uint64_t at = Where == Side::kLocalPart ? 0 : c.at;
        // The first '@' of the text, if this piece holds it: its lowest fresh '@' while none
        // lay before. The bytes below it are the local part, those above it the domain.
        const std::uint64_t ats = only_fresh(at);
        const std::uint64_t first_at = before_at & ats & (0 - ats);
        const std::uint64_t local = only_fresh(before_at & (first_at - 1));
        const std::uint64_t domain = fresh & ~(local | first_at);
        const std::uint64_t opening = c.dot | at;
        const std::uint64_t open = (opening << 1) | open_carry_;
        open_carry_ = (opening >> (Width - 1)) & 1;
        // An open byte may not be '.' or '@', nor '-' in the domain; any other byte must be
        // in its part's set.
        const std::uint64_t refused_if_open = only_fresh(opening) | (c.hyphen & domain);
        const std::uint64_t outside_set = (local & ~c.local) | (domain & ~c.label);
        broken_ |= (open & refused_if_open) | (~open & outside_set);
        domain_dots_ |= domain & c.dot;
        if constexpr (Where == Side::kUnknown) before_at_ &= first_at == 0 ? ~0ULL : 0;
    }

    // After the last piece. A text without '@' has no domain, so no domain dot; ".@" is
    // refused by the open bytes and a final '.' by `ends_with_dot`: a text may not stop in
    // LocalDot or LabelDot.
    [[gnu::always_inline]] bool holds(bool ends_with_dot) const noexcept {
        return broken_ == 0 && domain_dots_ != 0 && !ends_with_dot;
    }

private:
    std::uint64_t before_at_ = ~0ULL;  // all ones until the first '@' has been seen
    std::uint64_t open_carry_ = 1;     // the first byte of the text is open
    std::uint64_t broken_ = 0;
    std::uint64_t domain_dots_ = 0;
};

// The machine's verdict on a text of 1 to 64 bytes, from the masks of its one word.
[[gnu::always_inline]] inline bool ultra_rule_holds(std::string_view text) noexcept {
    UltraRule rule;
    rule.add<64, UltraRule::Side::kUnknown, true>(classify_up_to_64<true>(text),
                                                  ~0ULL >> (64 - text.size()));
    return rule.holds(text.back() == '.');
}

[[gnu::noinline]] inline bool ultra_check_32_to_64(std::string_view text) noexcept {
    return ultra_rule_holds(text);
}

// A longer text piece by piece (T::kPiece bytes), the last piece ending with the text. The
// pieces before the one with the first '@' hold only local bytes, those after it only domain
// bytes, and each is judged with the rule of its part alone. A template so that a Target with
// its own ultra_check_long needs no pieces.
template <class T = Target>
[[gnu::noinline]] bool ultra_check_over_64(std::string_view text) noexcept {
    using Side = UltraRule::Side;
    constexpr std::size_t kPiece = T::kPiece;
    constexpr std::uint64_t kWhole = ~0ULL >> (64 - kPiece);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    UltraRule rule;
    std::size_t start = 0;
    while (n - start > kPiece) {
        const ChunkBits c = T::template classify_piece<true>(bytes + start);
        start += kPiece;
        if (c.at != 0) {
            rule.add<kPiece>(c, kWhole);
            break;
        }
        rule.add<kPiece, Side::kLocalPart>(c, kWhole);
    }
    // Past the '@', or at the last piece already if no earlier one held it.
    for (; n - start > kPiece; start += kPiece) {
        rule.add<kPiece, Side::kDomain>(T::template classify_piece<true>(bytes + start), kWhole);
    }
    const std::uint64_t fresh = kWhole & (kWhole << (kPiece - (n - start)));
    rule.add<kPiece>(T::template classify_piece<true>(bytes + n - kPiece), fresh);
    return rule.holds(text.back() == '.');
}

// A kernel whose Target brings its own form for texts over 64 bytes uses it.
template <class T = Target>
[[gnu::always_inline]] inline bool ultra_check_long_text(std::string_view text) noexcept {
    if constexpr (requires { T::ultra_check_long(text); }) {
        return T::ultra_check_long(text);
    } else {
        return ultra_check_over_64<T>(text);
    }
}

// Texts under 32 bytes, most addresses, take the path with the fewest registers in use: no
// register is saved on the way in and out.
inline bool kernel_ultra_check(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n < kMinAddressSize || n > kMaxAddressSize) return false;
    if (n < 32) return ultra_rule_holds(text);
    if (n <= kMaskWidth) return ultra_check_32_to_64(text);
    return ultra_check_long_text(text);
}
