// fast_is_valid read from code units (a Python str's Latin-1, UCS-2 or UCS-4 storage) against
// fast_is_valid on the UTF-8 form of the same text, in every width the text fits. The input's
// code points are those of its UTF-8 when it is well-formed, else one per byte (Latin-1), so
// the seeds of the UTF-8 target serve here too. A lone surrogate put anywhere leaves no
// verdict at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "lib/fast_is_valid.h"
#include "unicode/utf8.h"

namespace {

template <class Unit>
void check_width(const std::u32string& code_points, std::string_view utf8) {
    std::vector<Unit> units(code_points.begin(), code_points.end());
    for (const bool flag : {false, true}) {
        const std::optional<bool> verdict =
            quillet::fast_is_valid_code_units(std::span<const Unit>(units), flag);
        FUZZ_CHECK(verdict.has_value());
        FUZZ_CHECK(*verdict == quillet::fast_is_valid(utf8, flag));
    }
    if constexpr (sizeof(Unit) > 1) {
        // A surrogate at a place the text itself chooses.
        units.insert(units.begin() + static_cast<std::ptrdiff_t>(utf8.size() % (units.size() + 1)),
                     static_cast<Unit>(0xD800 + utf8.size() % 0x800));
        FUZZ_CHECK(!quillet::fast_is_valid_code_units(std::span<const Unit>(units), true));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::u32string code_points;
    if (!quillet::unicode::decode_utf8(input, code_points)) {
        code_points.assign(data, data + size);
    }
    std::string utf8;
    for (const char32_t c : code_points) quillet::unicode::append_utf8(c, utf8);
    const char32_t largest =
        code_points.empty() ? 0 : *std::max_element(code_points.begin(), code_points.end());
    quillet_fuzz::for_each_kernel([&] {
        if (largest <= 0xFF) check_width<std::uint8_t>(code_points, utf8);
        if (largest <= 0xFFFF) check_width<std::uint16_t>(code_points, utf8);
        check_width<std::uint32_t>(code_points, utf8);
    });
    return 0;
}
