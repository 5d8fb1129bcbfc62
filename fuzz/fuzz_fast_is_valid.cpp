// The tiered fast check (fast_is_valid), its batch form and the whitespace trim it shares
// with full validation; the checks that go through a byte-scanning kernel run with each one. The
// third tier trims by Unicode code points and hands non-ASCII domains to the IDNA conversion, both
// of which require well-formed UTF-8; the module layer only ever passes the UTF-8 form of a Python
// str, so other inputs are dropped.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fastpath/fast_check.h"
#include "fastpath/ultra_check.h"
#include "fuzz_support.h"
#include "lib/batch_check.h"
#include "lib/fast_is_valid.h"
#include "reference_checks.h"
#include "validator/trim_whitespace.h"

namespace {

using quillet_fuzz::all_ascii;
using quillet_fuzz::count_byte;

// The 25 code points with the Unicode White_Space property.
bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Decodes the code point starting at `i` of well-formed UTF-8; sets `length` to its bytes.
std::uint32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t cp = length == 1   ? b
                       : length == 2 ? (b & 0x1F)
                       : length == 3 ? (b & 0x0F)
                                     : (b & 0x07);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return cp;
}

void check_trim(std::string_view text) {
    const std::string_view trimmed = quillet::trim_whitespace(text);
    if (trimmed.empty()) {
        // Only whitespace was there.
        for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
            FUZZ_CHECK(is_white_space(decode_at(text, i, length)));
        }
        return;
    }
    // A view into the text, never a copy, cut at code point boundaries.
    FUZZ_CHECK(trimmed.data() >= text.data());
    FUZZ_CHECK(trimmed.data() + trimmed.size() <= text.data() + text.size());
    const std::size_t begin = static_cast<std::size_t>(trimmed.data() - text.data());
    const std::size_t end = begin + trimmed.size();
    std::size_t i = 0;
    std::size_t length = 0;
    for (; i < begin; i += length) FUZZ_CHECK(is_white_space(decode_at(text, i, length)));
    FUZZ_CHECK(i == begin);
    FUZZ_CHECK(!is_white_space(decode_at(text, begin, length)));
    std::uint32_t last = 0;
    for (; i < end; i += length) last = decode_at(text, i, length);
    FUZZ_CHECK(i == end);
    FUZZ_CHECK(!is_white_space(last));
    for (; i < text.size(); i += length) FUZZ_CHECK(is_white_space(decode_at(text, i, length)));
}

// What the three tiers add up to for an all-ASCII text: one '@', not first or last, a '.'
// after it, and a length of 3 to 254 unless the long word-at-a-time verdict applies (32
// bytes or more with every tail byte in 0x20..0x7F).
bool expected_for_ascii(std::string_view text) {
    const std::size_t n = text.size();
    if (count_byte(text, '@') != 1) return false;
    const std::size_t at = text.find('@');
    if (at == 0 || at == n - 1) return false;
    if (text.find('.', at + 1) == std::string_view::npos) return false;
    bool long_verdict = n >= 32;
    for (std::size_t i = n - n % 8; i < n && long_verdict; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        long_verdict = b >= 0x20 && b <= 0x7F;
    }
    return long_verdict || n <= 254;
}

void check_one(std::string_view text) {
    const bool strict = quillet::fast_is_valid(text, false);
    const bool lenient = quillet::fast_is_valid(text, true);
    // The flag only ever loosens the check (non-ASCII local-part bytes).
    FUZZ_CHECK(!strict || lenient);
    if (quillet::ultra_check(text)) FUZZ_CHECK(strict && lenient);

    // Both ways, for every text: the three tiers exactly as they read, one byte at a time
    // (tests/core/reference_checks.h), accept what the check accepts and nothing else.
    for (const bool flag : {false, true}) {
        const bool expected = quillet::reference::fast_is_valid(
            text, flag, quillet::reference::ascii_prescan, quillet::reference::long_ascii_check,
            quillet::reference::unicode_check);
        FUZZ_CHECK((flag ? lenient : strict) == expected);
    }

    FUZZ_CHECK(quillet::is_all_ascii(text) == all_ascii(text));
    if (all_ascii(text)) {
        FUZZ_CHECK(quillet::fast_check(text).has_value());
        FUZZ_CHECK(strict == lenient);
        FUZZ_CHECK(lenient == expected_for_ascii(text));
        return;
    }
    if (!lenient) return;

    // Accepted with a non-ASCII byte: the structural limits hold on the untrimmed text...
    FUZZ_CHECK(text.size() <= 254);
    FUZZ_CHECK(count_byte(text, '@') == 1);
    const std::size_t at = text.find('@');
    FUZZ_CHECK(at >= 1 && at <= 64);
    FUZZ_CHECK(text.size() - at - 1 >= 3 && text.size() - at - 1 <= 253);
    // ...and the local-part and domain rules on the trimmed one.
    const std::string_view trimmed = quillet::trim_whitespace(text);
    const std::size_t tat = trimmed.find('@');
    FUZZ_CHECK(tat != std::string_view::npos);
    const std::string_view local = trimmed.substr(0, tat);
    const std::string_view domain = trimmed.substr(tat + 1);
    FUZZ_CHECK(!local.empty() && local.size() <= 64);
    FUZZ_CHECK(local.front() != '.' && local.back() != '.');
    FUZZ_CHECK(local.find("..") == std::string_view::npos);
    FUZZ_CHECK(domain.find('.') != std::string_view::npos);
    FUZZ_CHECK(domain.find_first_not_of("0123456789.") != std::string_view::npos);
    if (!strict) FUZZ_CHECK(!all_ascii(local));
}

// The single answers, then the batch loop, which gives element by element the single
// answers. Cutting at an ASCII byte keeps every piece well-formed UTF-8.
void check_with_kernel(std::string_view text) {
    check_one(text);

    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t cut = text.find('\n', start);
        pieces.push_back(text.substr(start, cut == std::string_view::npos ? cut : cut - start));
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    pieces.push_back(text);
    for (const bool flag : {false, true}) {
        const std::vector<std::uint8_t> verdicts = quillet::batch_check(pieces, flag);
        FUZZ_CHECK(verdicts.size() == pieces.size());
        FUZZ_CHECK(verdicts.capacity() == pieces.size());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            FUZZ_CHECK(verdicts[k] == (quillet::fast_is_valid(pieces[k], flag) ? 1 : 0));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!quillet_fuzz::is_well_formed_utf8(text)) return 0;
    check_trim(text);
    quillet_fuzz::for_each_kernel([&] { check_with_kernel(text); });
    return 0;
}
