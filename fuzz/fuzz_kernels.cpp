// Every byte-scanning kernel against the byte-at-a-time reference forms of its operations
// (tests/core/reference_checks.h), on arbitrary bytes: the kernels must give the same answer
// for every input, whatever instructions they use. Each input is also checked from every
// offset 1 to 7 and cut at every length down by 7, so that chunks and words start at every
// alignment and end against the end of libFuzzer's buffer. The batch entry takes the input
// cut at line feeds into many texts.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fastpath/fast_check.h"
#include "fuzz_support.h"
#include "reference_checks.h"
#include "rules/character_sets.h"
#include "simd/kernel_table.h"

namespace {

namespace reference = quillet::reference;

// The classes each byte must have, one byte at a time.
void check_classes(const quillet::Kernel& kernel, std::string_view text) {
    using quillet::TextClasses;
    const TextClasses classes = kernel.classify_text(text);
    // Up to a chunk past the end: no bit may be set for a byte the text does not have.
    const std::size_t end = std::min(TextClasses::kMaxSize, text.size() + 64);
    for (std::size_t i = 0; i < end; ++i) {
        const bool inside = i < text.size();
        const auto b = inside ? static_cast<unsigned char>(text[i]) : 0;
        FUZZ_CHECK(TextClasses::is_set(classes.at, i) == (inside && b == '@'));
        FUZZ_CHECK(TextClasses::is_set(classes.dot, i) == (inside && b == '.'));
        FUZZ_CHECK(TextClasses::is_set(classes.hyphen, i) == (inside && b == '-'));
        FUZZ_CHECK(TextClasses::is_set(classes.high, i) == (inside && b >= 0x80));
        FUZZ_CHECK(TextClasses::is_set(classes.local, i) ==
                   (inside && (quillet::is_local_byte(b) || b == '.')));
        FUZZ_CHECK(TextClasses::is_set(classes.label, i) ==
                   (inside && (quillet::is_label_byte(b) || b == '.')));
    }
}

void check_kernel(const quillet::Kernel& kernel, std::string_view text) {
    FUZZ_CHECK(kernel.ascii_prescan(text) == reference::ascii_prescan(text));
    FUZZ_CHECK(kernel.count_at_signs(text) == reference::count_at_signs(text));
    FUZZ_CHECK(kernel.find_at_sign(text) == reference::find_at_sign(text));
    // Defined for texts that pass the prescan; on others it still must not read outside.
    const bool long_verdict = kernel.long_ascii_check(text);
    if (reference::ascii_prescan(text)) {
        FUZZ_CHECK(long_verdict == reference::long_ascii_check(text));
    }
    FUZZ_CHECK(kernel.fast_check(text) == reference::fast_check(text));
    FUZZ_CHECK(kernel.fast_tiers(text) == reference::fast_tiers(text));
    FUZZ_CHECK(kernel.ultra_check(text) == reference::ultra_check(text));
    check_classes(kernel, text);
}

// The batch entry on the input cut into texts at every line feed, a block at a time: each
// text gets the reference verdict of the first two tiers, and nothing past its block is
// written.
void check_batch(const quillet::Kernel& kernel, std::string_view input) {
    std::vector<std::string_view> texts;
    for (std::size_t start = 0;;) {
        const std::size_t end = input.find('\n', start);
        texts.push_back(input.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::span<const std::string_view> all(texts);
    for (std::size_t begin = 0; begin < all.size(); begin += quillet::kTiersBlockSize) {
        const auto block =
            all.subspan(begin, std::min(quillet::kTiersBlockSize, all.size() - begin));
        std::array<std::uint8_t, quillet::kTiersBlockSize + 1> verdicts;
        verdicts.fill(0xee);
        const std::uint64_t undecided = kernel.fast_tiers_each(block, verdicts.data());
        for (std::size_t k = 0; k < block.size(); ++k) {
            const std::optional<bool> expected = reference::fast_tiers(block[k]);
            FUZZ_CHECK(((undecided >> k) & 1) == (expected ? 0U : 1U));
            FUZZ_CHECK(verdicts[k] == (expected.value_or(false) ? 1 : 0));
        }
        FUZZ_CHECK(verdicts[block.size()] == 0xee);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const quillet::Kernel* kernel : quillet::supported_kernels()) {
        for (std::size_t offset = 0; offset < 8 && offset <= size; ++offset) {
            check_kernel(*kernel, text.substr(offset));
            check_kernel(*kernel, text.substr(0, size - offset));
        }
        check_batch(*kernel, text);
    }
    return 0;
}
