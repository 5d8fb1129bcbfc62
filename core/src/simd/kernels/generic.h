// The loops of every kernel, written once. A kernel source includes this file inside its
// own namespace (quillet::kernels::<name>), after it has defined `struct Target`:
//
//   static constexpr std::string_view kName;   // the kernel's name
//   static constexpr std::size_t kWidth;       // bytes per chunk, 8 to 32
//   template <bool Sets> static ChunkBits classify(const unsigned char* bytes) noexcept;
//       // the classes of kWidth bytes; without Sets only at, dot and high are filled
//   template <bool Sets>
//   static ChunkBits classify_short(const unsigned char* bytes, std::size_t n) noexcept;
//       // the same for n < kWidth bytes
//
// It then holds `kernel`, the table of the operations. The file has no include guard on
// purpose: each kernel source compiles its own copy with its own instructions, and the
// namespace keeps the copies apart for the linker.
//
// Needs, included before: <bit>, <cstddef>, <cstdint>, <optional>, <string_view>,
// "rules/limits.h", "simd/byte_classes.h", "simd/kernel.h", "simd/scan.h".

// Every chunk of the text in order, as (start, classes, fresh): a chunk is kWidth bytes from
// `start` (fewer for a text shorter than that), the last one ends at the end of the text and
// may overlap the one before, and `fresh` marks the bits of the chunk's bytes that no earlier
// chunk covered. Bits outside `fresh` may be anything. Stops early when `visit` returns
// false. Every load stays inside the text.
template <bool Sets, class Visit>
inline void each_chunk(std::string_view text, Visit&& visit) noexcept {
    constexpr std::size_t kWidth = Target::kWidth;
    constexpr std::uint64_t kWhole = kWidth == 64 ? ~0ULL : (1ULL << kWidth) - 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n < kWidth) {
        if (n > 0) visit(std::size_t{0}, Target::template classify_short<Sets>(bytes, n), (1ULL << n) - 1);
        return;
    }
    for (std::size_t offset = 0; offset < n; offset += kWidth) {
        const std::size_t start = offset + kWidth <= n ? offset : n - kWidth;
        const std::uint64_t fresh = kWhole & (~0ULL << (offset - start));
        if (!visit(start, Target::template classify<Sets>(bytes + start), fresh)) return;
    }
}

inline TextClasses kernel_classify_text(std::string_view text) noexcept {
    TextClasses classes;
    if (text.size() > TextClasses::kMaxSize) text = text.substr(0, TextClasses::kMaxSize);
    each_chunk<true>(text, [&](std::size_t start, const ChunkBits& bits, std::uint64_t fresh) {
        auto put = [&](TextClasses::Mask& mask, std::uint64_t chunk) {
            for (std::size_t k = 0; k < Target::kWidth; ++k) {
                if (((fresh & chunk) >> k) & 1) {
                    mask[(start + k) / 64] |= 1ULL << ((start + k) % 64);
                }
            }
        };
        put(classes.at, bits.at);
        put(classes.dot, bits.dot);
        put(classes.hyphen, bits.hyphen);
        put(classes.high, bits.high);
        put(classes.local, bits.local);
        put(classes.label, bits.label);
        return true;
    });
    return classes;
}

// ---- The scans ----

inline bool kernel_ascii_prescan(std::string_view text) noexcept {
    // Whole words: no byte of 0x80 or above. The tail, short enough for a byte loop, holds
    // its bytes to 0x20..0x7F: only whole words are spared the lower bound.
    const std::size_t end = text.size() - text.size() % 8;
    bool high = false;
    each_chunk<false>(text.substr(0, end),
                      [&](std::size_t, const ChunkBits& bits, std::uint64_t fresh) {
                          high = (bits.high & fresh) != 0;
                          return !high;
                      });
    if (high) return false;
    for (std::size_t k = end; k < text.size(); ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b < 0x20 || b >= 0x80) return false;
    }
    return true;
}

inline std::size_t kernel_count_at_signs(std::string_view text) noexcept {
    std::size_t count = 0;
    each_chunk<false>(text, [&](std::size_t, const ChunkBits& bits, std::uint64_t fresh) {
        count += static_cast<std::size_t>(std::popcount(bits.at & fresh));
        return true;
    });
    return count;
}

inline std::optional<std::size_t> kernel_find_at_sign(std::string_view text) noexcept {
    std::optional<std::size_t> found;
    each_chunk<false>(text, [&](std::size_t start, const ChunkBits& bits, std::uint64_t fresh) {
        if ((bits.at & fresh) != 0) {
            found = start + static_cast<std::size_t>(std::countr_zero(bits.at & fresh));
        }
        return !found;
    });
    return found;
}

// The rule of the long plain-ASCII verdict in one pass: exactly one '@', neither first nor
// last, and a '.' after it. With StopAtHigh, a byte of 0x80 or above ends the pass with
// kHighByte instead. A second '@' ends it at once with kBroken, high bytes or not.
enum class AtRule { kHolds, kBroken, kHighByte };

template <bool StopAtHigh>
inline AtRule at_rule(std::string_view text) noexcept {
    const std::size_t n = text.size();
    std::size_t at = n;  // n: no '@' yet
    bool dot_after_at = false;
    AtRule outcome = AtRule::kHolds;
    each_chunk<false>(text, [&](std::size_t start, const ChunkBits& bits, std::uint64_t fresh) {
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
    });
    if (outcome != AtRule::kHolds) return outcome;
    return at != n && at != 0 && at != n - 1 && dot_after_at ? AtRule::kHolds : AtRule::kBroken;
}

inline bool kernel_long_ascii_check(std::string_view text) noexcept {
    return at_rule<false>(text) == AtRule::kHolds;
}

#include "fastpath/generic/fast_check.h"
#include "fastpath/generic/ultra_check.h"

extern const Kernel kernel;
constinit const Kernel kernel = {
    Target::kName,       &kernel_ascii_prescan,    &kernel_count_at_signs,
    &kernel_find_at_sign, &kernel_long_ascii_check, &kernel_fast_check,
    &kernel_fast_tiers,  &kernel_ultra_check,      &kernel_classify_text,
};
