// The loop of ultra_check, compiled once per kernel: simd/kernels/generic.h includes this
// file inside each kernel's namespace, after the chunk iteration. No include guard, on
// purpose.

// The six-state machine (Start, Local, LocalDot, AfterAt, Label, LabelDot) evaluated a chunk
// at a time, for texts longer than 64 bytes. The state before a byte follows from the bytes before
// it: a byte after a '.' is in LocalDot or LabelDot, the first byte in Start, the byte after the
// first '@' in AfterAt; those "open" positions refuse only '.', '@' (and '-' in the domain) and
// take anything else. Every other byte must be in its part's character set, of which '.' is a
// member and
// '@' is not, so a second '@' breaks the rule where it stands. Any byte that breaks its rule
// makes the text invalid, exactly as the machine stops at it.
struct UltraCheck {
    static constexpr bool kSets = true;
    std::string_view text;
    std::size_t at;  // the first '@'; text.size() until it is found
    std::uint64_t broken = 0;
    bool domain_dot = false;
    std::uint64_t carried_dot = 0;  // the last byte of the chunk before was a '.'

    explicit UltraCheck(std::string_view checked) noexcept : text(checked), at(checked.size()) {}

    bool visit(std::size_t start, const ChunkBits& c, std::uint64_t fresh) noexcept {
        const std::size_t n = text.size();
        // In an overlapping chunk the byte before its first fresh byte lies inside it, so
        // the carry matters only where the chunk does not overlap, at bit 0.
        const std::uint64_t after_dot = (c.dot << 1) | carried_dot;
        carried_dot = (c.dot >> (Target::kWidth - 1)) & 1;
        std::uint64_t open = after_dot | (start == 0 ? 1 : 0);
        std::uint64_t local = fresh;
        std::uint64_t domain = 0;
        if (at == n) {
            if (const std::uint64_t ats = c.at & fresh; ats != 0) {
                const auto bit = static_cast<std::size_t>(std::countr_zero(ats));
                at = start + bit;
                local = fresh & ((1ULL << bit) - 1);
                domain = fresh & ~((2ULL << bit) - 1);
            }
        } else {
            local = 0;
            domain = fresh;
        }
        // The byte after the '@' opens the domain, in this chunk or at the start of the next.
        if (at < n && at + 1 >= start && at + 1 - start < Target::kWidth) {
            open |= 1ULL << (at + 1 - start);
        }
        broken |= local & ((open & (c.dot | c.at)) | (~open & ~c.local));
        broken |= domain & ((open & (c.dot | c.at | c.hyphen)) | (~open & ~c.label));
        domain_dot |= (domain & c.dot) != 0;
        return broken == 0;
    }

    // ".@" ends in LocalDot and a final '.' in LabelDot, both without a way on.
    bool result() const noexcept {
        const std::size_t n = text.size();
        return broken == 0 && at < n && at != 0 && text[at - 1] != '.' && text[n - 1] != '.' &&
               domain_dot;
    }
};

// The machine's verdict on a whole text of 1 to 64 bytes, from its masks at once. With a the
// single '@' bit (a second '@' breaks the machine wherever it stands, and one in front has
// nothing before it): the bytes below a are the local part and those above it the domain;
// the open bytes are the first, the one after each '.' and the one after the '@'. Every
// other byte must be in its part's set. An open byte may be anything but '.' ('@' being
// ruled out already), and in the domain anything but '-' as well. Then the '@' may not
// follow a '.', the last byte may not be one, and the domain must hold one.
[[gnu::always_inline]] inline bool ultra_rule_holds(const ChunkBits& c, std::size_t n) noexcept {
    const std::uint64_t at = c.at;
    if ((at & (at - 1)) != 0 || at < 2) return false;
    const std::uint64_t text = ~0ULL >> (64 - n);
    const std::uint64_t local = at - 1;
    const std::uint64_t domain = text & ~(at | local);
    const std::uint64_t open = (c.dot << 1) | (at << 1) | 1;
    const std::uint64_t broken = (local & ((open & c.dot) | (~open & ~c.local))) |
                                 (domain & ((open & (c.dot | c.hyphen)) | (~open & ~c.label)));
    const std::uint64_t last = text ^ (text >> 1);
    return broken == 0 && (c.dot & ((at >> 1) | last)) == 0 && (c.dot & domain) != 0;
}

[[gnu::noinline]] inline bool ultra_check_32_to_64(std::string_view text) noexcept {
    return ultra_rule_holds(classify_up_to_64<true>(text), text.size());
}

// Texts under 32 bytes, most addresses, take the path with the fewest registers in use: no
// register is saved on the way in and out.
inline bool kernel_ultra_check(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n < kMinAddressSize || n > kMaxAddressSize) return false;
    if (n < 32) return ultra_rule_holds(classify_up_to_64<true>(text), n);
    if (n <= 64) return ultra_check_32_to_64(text);
    return run_chunks<UltraCheck>(text);
}
