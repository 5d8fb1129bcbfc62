// The loops of every kernel, written once. A kernel source includes this file inside its
// own namespace (quillet::kernels::<name>), after it has defined `struct Target`:
//
//   static constexpr std::string_view kName;   // the kernel's name
//   static constexpr std::size_t kWidth;       // bytes per chunk, 8 to 64
//   template <bool Sets> static ChunkBits classify(const unsigned char* bytes) noexcept;
//       // the classes of kWidth bytes; without Sets only at, dot and high are filled
//   template <bool Sets>
//   static ChunkBits classify_short(const unsigned char* bytes, std::size_t n) noexcept;
//       // the same for 0 < n < kWidth bytes
//   static bool ultra_check_long(std::string_view text) noexcept;
//       // optional: ultra_check of a text of 65 to 254 bytes; a Target without it has,
//       // for the shared loop of pieces:
//   static constexpr std::size_t kPiece;     // bytes per step of a long ultra_check, 8 to 64
//   template <bool Sets> static ChunkBits classify_piece(const unsigned char* bytes) noexcept;
//       // the classes of kPiece bytes
//   static constexpr auto* kWriteUcs2AsUtf8;  // the kernel's UTF-8 writer of UCS-2 units
//
// It then holds `kernel`, the table of the operations. The file has no include guard on
// purpose: each kernel source compiles its own copy with its own instructions, and the
// namespace keeps the copies apart for the linker.
//
// Needs, included before: <bit>, <cstddef>, <cstdint>, <optional>, <span>, <string_view>,
// "rules/limits.h", "simd/byte_classes.h", "simd/kernel_table.h", "simd/scan.h".

// A check is a class built from the text, with
//   static constexpr bool kSets;   // whether it needs the character sets
//   bool visit(std::size_t start, const ChunkBits& classes, std::uint64_t fresh);
//   result() const;
// run_chunks hands it every chunk of the text in order: a chunk is kWidth bytes from `start`
// (fewer for a text shorter than that), the last one ends at the end of the text and may
// overlap the one before, and `fresh` marks the bits of the chunk's bytes that no earlier
// chunk covered (bits outside `fresh` may be anything). `visit` returns false to stop early.
// Every load stays inside the text. An overlapping last chunk costs less than a short one:
// the same loads for every length, no branch on what is left.
//
// Most addresses are shorter than a chunk. That case is inlined into each operation, with the
// check's state in registers; the loop over whole chunks is a call of its own.
template <class Check>
[[gnu::noinline]] auto run_whole_chunks(std::string_view text) noexcept {
    constexpr std::size_t kWidth = Target::kWidth;
    constexpr std::uint64_t kWhole = ~0ULL >> (64 - kWidth);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    Check check(text);
    for (std::size_t offset = 0; offset < n; offset += kWidth) {
        const std::size_t start = offset + kWidth <= n ? offset : n - kWidth;
        const std::uint64_t fresh = kWhole & (~0ULL << (offset - start));
        if (!check.visit(start, Target::template classify<Check::kSets>(bytes + start), fresh)) {
            break;
        }
    }
    return check.result();
}

template <class Check>
[[gnu::always_inline]] inline auto run_chunks(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n >= Target::kWidth) return run_whole_chunks<Check>(text);
    Check check(text);
    if (n > 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        check.visit(0, Target::template classify_short<Check::kSets>(bytes, n), (1ULL << n) - 1);
    }
    return check.result();
}

// Gathers the classes of a text of at most 64 bytes into one set of masks.
template <bool Sets>
struct ClassifyShortText {
    static constexpr bool kSets = Sets;
    ChunkBits classes{};

    explicit ClassifyShortText(std::string_view) noexcept {}
    bool visit(std::size_t start, const ChunkBits& bits, std::uint64_t fresh) noexcept {
        const ChunkBits new_bits = {bits.at & fresh,   bits.dot & fresh,   bits.hyphen & fresh,
                                    bits.high & fresh, bits.local & fresh, bits.label & fresh};
        classes = join_chunks(classes, new_bits, start);
        return true;
    }
    ChunkBits result() const noexcept { return classes; }
};

// The classes of a whole text of 1 to 64 bytes, bit k for byte k and zero above the text.
// A kernel whose chunk is 64 bytes wide classifies it in one step, with no loop; the others
// join their chunks.
template <bool Sets>
[[gnu::always_inline]] inline ChunkBits classify_up_to_64(std::string_view text) noexcept {
    if constexpr (Target::kWidth == 64) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        if (text.size() == 64) return Target::template classify<Sets>(bytes);
        return Target::template classify_short<Sets>(bytes, text.size());
    } else {
        return run_chunks<ClassifyShortText<Sets>>(text);
    }
}

inline ChunkBits kernel_classify_short_text(std::string_view text) noexcept {
    return run_chunks<ClassifyShortText<true>>(text.substr(0, kMaskWidth));
}

// Gathers the classes of every byte of a text into whole-text masks, for the tests.
struct ClassifyText {
    static constexpr bool kSets = true;
    TextClasses classes;

    explicit ClassifyText(std::string_view) noexcept {}
    bool visit(std::size_t start, const ChunkBits& bits, std::uint64_t fresh) noexcept {
        auto put = [&](TextClasses::Mask& mask, std::uint64_t chunk) {
            for (std::size_t k = 0; k < Target::kWidth; ++k) {
                if (((fresh & chunk) >> k) & 1)
                    mask[(start + k) / 64] |= 1ULL << ((start + k) % 64);
            }
        };
        put(classes.at, bits.at);
        put(classes.dot, bits.dot);
        put(classes.hyphen, bits.hyphen);
        put(classes.high, bits.high);
        put(classes.local, bits.local);
        put(classes.label, bits.label);
        return true;
    }
    TextClasses result() const noexcept { return classes; }
};

inline TextClasses kernel_classify_text(std::string_view text) noexcept {
    return run_chunks<ClassifyText>(text.substr(0, TextClasses::kMaxSize));
}

// ---- The scans ----

struct AnyHighByte {
    static constexpr bool kSets = false;
    bool found = false;

    explicit AnyHighByte(std::string_view) noexcept {}
    bool visit(std::size_t, const ChunkBits& bits, std::uint64_t fresh) noexcept {
        found = (bits.high & fresh) != 0;
        return !found;
    }
    bool result() const noexcept { return found; }
};

inline bool kernel_ascii_prescan(std::string_view text) noexcept {
    // Whole words: no byte of 0x80 or above. The tail, short enough for a byte loop, holds
    // its bytes to 0x20..0x7F: only whole words are spared the lower bound.
    const std::size_t end = text.size() - text.size() % 8;
    if (run_chunks<AnyHighByte>(text.substr(0, end))) return false;
    for (std::size_t k = end; k < text.size(); ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b < 0x20 || b >= 0x80) return false;
    }
    return true;
}

struct CountAtSigns {
    static constexpr bool kSets = false;
    std::size_t count = 0;

    explicit CountAtSigns(std::string_view) noexcept {}
    bool visit(std::size_t, const ChunkBits& bits, std::uint64_t fresh) noexcept {
        count += static_cast<std::size_t>(std::popcount(bits.at & fresh));
        return true;
    }
    std::size_t result() const noexcept { return count; }
};

inline std::size_t kernel_count_at_signs(std::string_view text) noexcept {
    return run_chunks<CountAtSigns>(text);
}

struct FindAtSign {
    static constexpr bool kSets = false;
    std::optional<std::size_t> found;

    explicit FindAtSign(std::string_view) noexcept {}
    bool visit(std::size_t start, const ChunkBits& bits, std::uint64_t fresh) noexcept {
        if ((bits.at & fresh) != 0) {
            found = start + static_cast<std::size_t>(std::countr_zero(bits.at & fresh));
        }
        return !found;
    }
    std::optional<std::size_t> result() const noexcept { return found; }
};

inline std::optional<std::size_t> kernel_find_at_sign(std::string_view text) noexcept {
    return run_chunks<FindAtSign>(text);
}

// The rule of the long plain-ASCII verdict in one pass: exactly one '@', neither first nor
// last, and a '.' after it. With StopAtHigh, a byte of 0x80 or above ends the pass with
// kHighByte instead. A second '@' ends it at once with kBroken, high bytes or not.
enum class AtRule { kHolds, kBroken, kHighByte };

template <bool StopAtHigh>
struct CheckAtRule {
    static constexpr bool kSets = false;
    std::size_t n;
    std::size_t at;  // the '@'; n until it is found
    bool dot_after_at = false;
    AtRule outcome = AtRule::kHolds;

    explicit CheckAtRule(std::string_view text) noexcept : n(text.size()), at(text.size()) {}

    bool visit(std::size_t start, const ChunkBits& bits, std::uint64_t fresh) noexcept {
        if (StopAtHigh && (bits.high & fresh) != 0) {
            outcome = AtRule::kHighByte;
            return false;
        }
        const std::uint64_t ats = bits.at & fresh;
        std::uint64_t dots = bits.dot & fresh;
        if (ats != 0) {
            if (at != n || (ats & (ats - 1)) != 0) {
                outcome = AtRule::kBroken;
                return false;
            }
            const auto bit = static_cast<std::size_t>(std::countr_zero(ats));
            at = start + bit;
            dots &= ~0ULL << bit;  // only the dots after the '@' in this chunk
        }
        dot_after_at |= at != n && dots != 0;
        return true;
    }

    AtRule result() const noexcept {
        if (outcome != AtRule::kHolds) return outcome;
        return at != n && at != 0 && at != n - 1 && dot_after_at ? AtRule::kHolds : AtRule::kBroken;
    }
};

template <bool StopAtHigh>
[[gnu::always_inline]] inline AtRule at_rule(std::string_view text) noexcept {
    return run_chunks<CheckAtRule<StopAtHigh>>(text);
}

inline bool kernel_long_ascii_check(std::string_view text) noexcept {
    return at_rule<false>(text) == AtRule::kHolds;
}

#include "simd/kernels/fast_check_loops.h"
#include "simd/kernels/ultra_check_loops.h"

extern const Kernel kernel;
constinit const Kernel kernel = {
    Target::kName,
    &kernel_ascii_prescan,
    &kernel_count_at_signs,
    &kernel_find_at_sign,
    &kernel_long_ascii_check,
    &kernel_fast_check,
    &kernel_fast_tiers,
    &kernel_fast_tiers_each,
    &kernel_ultra_check,
    &kernel_classify_short_text,
    &kernel_classify_text,
    Target::kWriteUcs2AsUtf8,
};
