// The word-at-a-time scans on arbitrary bytes, against plain byte loops, with every kernel.
// Each input is also scanned from every offset 1 to 7 so that words are read at every
// alignment; the scans must never read past the text (AddressSanitizer watches the end of
// libFuzzer's buffer).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_support.h"
#include "simd/scan.h"

namespace {

using quillet_fuzz::count_byte;

bool prescan_by_bytes(std::string_view text) {
    const std::size_t whole = text.size() - text.size() % 8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) return false;
        // Only tail bytes are held to the printable range (0x7F passes).
        if (i >= whole && b < 0x20) return false;
    }
    return true;
}

void check_scans(std::string_view text) {
    const bool prescan = quillet::ascii_prescan(text);
    FUZZ_CHECK(prescan == prescan_by_bytes(text));
    FUZZ_CHECK(quillet::count_at_signs(text) == count_byte(text, '@'));

    const std::optional<std::size_t> at = quillet::find_at_sign(text);
    const std::size_t expected_at = text.find('@');
    FUZZ_CHECK(at.has_value() == (expected_at != std::string_view::npos));
    if (at) FUZZ_CHECK(*at == expected_at);

    FUZZ_CHECK(quillet::contains_dot(text) == (text.find('.') != std::string_view::npos));

    if (text.size() >= 32 && prescan) {
        const bool expected = count_byte(text, '@') == 1 && expected_at != 0 &&
                              expected_at != text.size() - 1 &&
                              text.find('.', expected_at + 1) != std::string_view::npos;
        FUZZ_CHECK(quillet::long_ascii_check(text) == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quillet_fuzz::for_each_kernel([&] {
        for (std::size_t offset = 0; offset < 8 && offset <= size; ++offset) {
            check_scans(text.substr(offset));
            // Cut at the end too, so the tail takes every length against the buffer's end.
            check_scans(text.substr(0, size - offset));
        }
    });
    return 0;
}
