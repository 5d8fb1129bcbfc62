// The kernels: the same operations compiled once per instruction set (portable scalar code,
// SSE2, AVX2), one of which is chosen when the library loads. This is the one place where
// the processor decides which code runs.
//
// Every kernel gives the same answer for every input; they differ only in speed. The public
// operations (ultra_check, fast_check, the scans, the UTF-8 writer of UCS-2 units) call the
// active kernel through this table, one indirect call per text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "simd/byte_classes.h"

namespace quillet {

struct Kernel {
    std::string_view name;  // "scalar", "sse2" or "avx2"
    bool (*ascii_prescan)(std::string_view text) noexcept;
    std::size_t (*count_at_signs)(std::string_view text) noexcept;
    std::optional<std::size_t> (*find_at_sign)(std::string_view text) noexcept;
    bool (*long_ascii_check)(std::string_view text) noexcept;
    std::optional<bool> (*fast_check)(std::string_view text) noexcept;
    std::optional<bool> (*fast_tiers)(std::string_view text) noexcept;
    // fast_tiers over up to 64 texts in one call, the work of each inlined into one loop:
    // verdicts[k] gets 1 or 0 for text k, and bit k of the result is set where text k has no
    // verdict (verdicts[k] is then 0).
    std::uint64_t (*fast_tiers_each)(std::span<const std::string_view> texts,
                                     std::uint8_t* verdicts) noexcept;
    bool (*ultra_check)(std::string_view text) noexcept;
    // The classes of every byte of a text of at most 64 bytes, bit k for byte k: full
    // validation's shortcut for typical addresses tests its rules on these masks.
    ChunkBits (*classify_short_text)(std::string_view text) noexcept;
    // The classes of every byte of a text of up to 256 bytes, gathered from the chunks that
    // the checks above see, so that the tests can compare the classification byte by byte.
    TextClasses (*classify_text)(std::string_view text) noexcept;
    // unicode::write_utf8 of UCS-2 units (simd/ucs2_utf8_encoder.h says what it returns and
    // how much room it needs).
    char* (*write_ucs2_as_utf8)(const std::uint16_t* units, std::size_t length, char* out) noexcept;
};

namespace kernel_detail {
// Set once while the library loads, to the first of supported_kernels().
extern const Kernel* active;
}  // namespace kernel_detail

inline const Kernel& active_kernel() noexcept { return *kernel_detail::active; }

// The kernels this build holds that the processor can run, fastest first. The scalar kernel
// is always there, last.
std::span<const Kernel* const> supported_kernels() noexcept;

// Makes `kernel` the active one. For tests and fuzzers, which run every check once per
// kernel; the module itself never changes the choice made at load time.
void use_kernel(const Kernel& kernel) noexcept;

}  // namespace quillet
