// fast_is_valid read from a str's code units (Latin-1, UCS-2 or UCS-4) against its answer for
// the UTF-8 form of the same text: every length is counted in the bytes of that form.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "code_unit_forms.h"
#include "each_kernel.h"
#include "lib/fast_is_valid.h"
#include "unicode/utf8.h"

namespace {

using quillet::fast_is_valid;
using quillet::fast_is_valid_code_units;
using quillet::testing_support::code_unit_forms;
using quillet::testing_support::for_each_form;

std::string utf8(std::u32string_view code_points) {
    std::string out;
    for (const char32_t c : code_points) quillet::unicode::append_utf8(c, out);
    return out;
}

std::u32string repeat(std::size_t n, std::u32string_view piece) {
    std::u32string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// An ASCII name of `size` bytes: labels of 63 'a' and a last one before ".de".
std::u32string ascii_domain(std::size_t size) {
    std::u32string out;
    while (size - out.size() > 64 + 3) out += repeat(63, U"a") + U".";
    return out + repeat(size - out.size() - 3, U"a") + U".de";
}

constexpr char32_t kE[] = U"\u00e9";         // two bytes
constexpr char32_t kRei[] = U"\u4f8b";       // three bytes
constexpr char32_t kGrin[] = U"\U0001F600";  // four bytes

struct Case {
    std::u32string text;
    bool smtputf8;
    bool expected;
    const char* why;
};

class CodeUnitTable : public quillet::testing_support::EachKernelRow<Case> {};

TEST_P(CodeUnitTable, SameVerdictAsTheUtf8Form) {
    const Case& c = row();
    const std::string text = utf8(c.text);
    ASSERT_EQ(fast_is_valid(text, c.smtputf8), c.expected) << c.why << ", UTF-8";
    for_each_form(*code_unit_forms(text), [&](auto units, const char* width) {
        EXPECT_EQ(fast_is_valid_code_units(units, c.smtputf8), c.expected)
            << c.why << ", " << width;
    });
}

// A local part of `pieces` times `piece`, then `letters` times 'a'.
std::u32string local_of(std::size_t pieces, std::u32string_view piece, std::size_t letters) {
    return repeat(pieces, piece) + repeat(letters, U"a");
}

// A non-ASCII name of 252 bytes whose labels are cheap in Punycode.
const std::u32string kLongIdn = repeat(3, repeat(20, kRei) + U".") + repeat(22, kRei) + U".de";

INSTANTIATE_TEST_SUITE_P(
    Addresses, CodeUnitTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            Case{U"j\u00f6rg@b\u00fccher.de", true, true, "non-ASCII local part, IDN domain"},
            Case{U"j\u00f6rg@b\u00fccher.de", false, false, "non-ASCII local part refused"},
            Case{U"user@b\u00fccher.de", false, true, "ASCII local part, IDN domain"},
            Case{U"j\u00f6rg@example.com", true, true, "ASCII domain"},
            Case{U"fran\u00e7ois@caf\u00e9.fr", true, true, "Latin-1 only"},
            Case{U"\u00ff@\u00ff.de", true, true, "U+00FF, the largest Latin-1 unit"},
            Case{U"\u7528\u6237@\u4f8b\u5b50.\u516c\u53f8", true, true, "CJK in both parts"},
            Case{std::u32string(kGrin) + U"x@ab.cd", true, true, "four-byte local character"},
            // The local part's 64-byte limit, in UTF-8 bytes.
            Case{local_of(31, kE, 2) + U"@ab.cd", true, true, "local part of 64 bytes (2-byte)"},
            Case{local_of(32, kE, 1) + U"@ab.cd", true, false, "local part of 65 bytes (2-byte)"},
            Case{local_of(21, kRei, 1) + U"@ab.cd", true, true, "local part of 64 bytes (3-byte)"},
            Case{local_of(22, kRei, 0) + U"@ab.cd", true, false, "local part of 66 bytes (3-byte)"},
            Case{local_of(16, kGrin, 0) + U"@ab.cd", true, true, "local part of 64 bytes (4-byte)"},
            Case{local_of(16, kGrin, 1) + U"@ab.cd", true, false,
                 "local part of 65 bytes (4-byte)"},
            // The 254-byte address limit, in UTF-8 bytes.
            Case{U"j\u00f6rg@" + ascii_domain(248), true, true, "254 bytes, ASCII domain"},
            Case{U"j\u00f6rg@" + ascii_domain(249), true, false, "255 bytes, ASCII domain"},
            Case{U"a@" + kLongIdn, true, true, "254 bytes, IDN domain of 252 bytes"},
            Case{U"ab@" + kLongIdn, true, false, "255 bytes, IDN domain of 252 bytes"},
            // The '@'.
            Case{U"j\u00f6rg.b\u00fccher.de", true, false, "no '@'"},
            Case{U"j\u00f6rg@@b\u00fccher.de", true, false, "two '@' in a row"},
            Case{U"a@b@\u00fc.com", true, false, "second '@' in a non-ASCII label"},
            Case{U"@b\u00fccher.de", true, false, "'@' first"},
            Case{U"\u00e9@" + repeat(70, U"a") + U"@b.de", true, false,
                 "second '@' past the first 64 units"},
            Case{U"j\u00f6rg@", true, false, "'@' last"},
            // What IDNA does to the domain.
            Case{U"j\u00f6rg@B\u00dcCHER.DE", true, true, "upper case mapped"},
            Case{U"\u00e9@\uff41\uff42.de", true, true, "fullwidth letters mapped"},
            Case{U"j\u00f6rg@b\u00fccher\u3002de", true, false,
                 "ideographic full stop is no '.' to the shape check"},
            Case{U"j\u00f6rg@b\u00fccher\u3002de.com", true, true,
                 "ideographic full stop beside a '.'"},
            Case{U"a@b\u00fc\u0378.de", true, false, "unassigned code point"},
            Case{U"a@b\u00fc\ufffd.de", true, false, "disallowed U+FFFD"},
            Case{U"a@b\u00fc\u00adcher.de", true, true, "soft hyphen ignored"},
            Case{U"j\u00f6rg@xn--bcher-kva.de", true, true, "valid \"xn--\" label"},
            Case{U"j\u00f6rg@xn--.de", true, false, "empty \"xn--\" label"},
            Case{U"j\u00f6rg@xn--b\u00fccher.de", true, false, "\"xn--\" on a non-ASCII label"},
            Case{U"a@\u0645\u062b\u0627\u0644.\u0634\u0628\u0643\u0629", true, true,
                 "right-to-left name"},
            Case{U"a@a\u0645\u062b\u0627\u0644.com", true, false, "bidi rule broken"},
            Case{U"a@\u0915\u094d\u200d\u0937.com", true, true, "joiner after a virama"},
            Case{U"a@a\u200db.com", true, false, "joiner between letters"},
            Case{U"a@a\u200cb.com", true, false, "non-joiner between letters"},
            Case{U"a@u\u0308ber.de", true, true, "decomposed, composed by NFC"},
            Case{U"a@\u0308u.de", true, false, "label begins with a combining mark"},
            // Whitespace: trimmed by the Unicode tier, counted by the pre-checks.
            Case{U"\u2003j\u00f6rg@b\u00fccher.de\u00a0", true, true, "whitespace around"},
            Case{U"\u0085\u00e9@ab.cd", true, true, "U+0085, Latin-1 whitespace"},
            Case{U"\u3000" + local_of(21, kRei, 0) + U"@\u00fc.com", true, false,
                 "local part of 63 bytes after 3 bytes of whitespace"},
            Case{U"\u3000" + local_of(20, kRei, 1) + U"@\u00fc.com", true, true,
                 "local part of 61 bytes after 3 bytes of whitespace"},
            // The local part's rules.
            Case{U".\u00e9@ab.cd", true, false, "local part begins with '.'"},
            Case{U"\u00e9.@ab.cd", true, false, "local part ends with '.'"},
            Case{U"\u00e9..x@ab.cd", true, false, "two '.' in a row"},
            Case{U"\u00e9 x@ab.cd", true, false, "inner space"},
            Case{U"a b@\u00fc.de", true, false, "space in an ASCII local part"},
            // The domain's shape and ASCII labels.
            Case{U"\u00e9@ab", true, false, "no dot"},
            Case{U"\u00e9@a.", true, false, "two-byte domain"},
            Case{U"\u00e9@1.2.3", true, false, "digits and dots"},
            Case{U"\u00e9@-a.de", true, false, "label begins with '-'"},
            Case{U"\u00e9@a_b.de", true, false, "'_' in a label"},
            Case{U"\u00e9@[1.2.3.4]", true, false, "bracketed literal"},
            Case{U"\u00e9@" + repeat(64, U"a") + U".de", true, false, "64-byte ASCII label"},
            // Plain ASCII in code units: the tiers of an ASCII text.
            Case{U"user@example.com", true, true, "plain ASCII"},
            Case{U" user@example.com ", true, true, "ASCII spaces are neither trimmed nor refused"},
            Case{U"a@b", true, false, "no dot after the '@'"})),
    quillet::testing_support::kernel_and_named_by<&Case::why>);

// The structural pre-checks run on the untrimmed text before the Unicode tier, which trims:
// without them, whitespace around an address would let through what they refuse.
TEST(CodeUnits, PrechecksRefuseWhatTheUnicodeTierAloneWouldAccept) {
    const std::string text = utf8(U"\u3000" + local_of(21, kRei, 0) + U"@\u00fc.com");
    ASSERT_TRUE(quillet::unicode_check(text, true)) << "a local part of 63 bytes once trimmed";
    EXPECT_FALSE(fast_is_valid(text, true)) << "66 bytes before the '@' as written";
    for_each_form(*code_unit_forms(text), [&](auto units, const char* width) {
        EXPECT_EQ(fast_is_valid_code_units(units, true), false) << width;
    });
}

// Texts built of pieces at the edges of the rules, in every width they fit: the code units
// give the verdict of the UTF-8 form, with either flag.
TEST(CodeUnits, AgreeWithTheUtf8Form) {
    const std::u32string pieces[] = {
        U"a",           U"Z",      U"7",      U".",      U"@",         U"-",
        U"_",           U" ",      U"xn--",   kE,        U"\u00fc",    U"\u00df",
        U"\u00a0",      U"\u0085", kRei,      U"\u3000", U"\u3002",    U"\uff41",
        U"\u200d",      U"\u200c", U"\u094d", U"\u0915", U"\u0628",    U"\u05d0",
        U"\u0308",      U"\u00ad", kGrin,     U"\u0378", U"bcher-kva", repeat(20, U"a"),
        repeat(10, kE),
    };
    std::mt19937 random(7);
    const auto piece = [&] { return pieces[random() % std::size(pieces)]; };
    for (int round = 0; round < 20000; ++round) {
        // The shape of an address, pieces on either side of a '@', one or more dots after it.
        std::u32string text;
        for (unsigned n = 1 + random() % 4; n > 0; --n) text += piece();
        text += U"@";
        for (unsigned labels = 1 + random() % 4; labels > 0; --labels) {
            for (unsigned n = 1 + random() % 3; n > 0; --n) text += piece();
            if (labels > 1) text += U".";
        }
        const std::string form = utf8(text);
        const bool allow = round % 2 == 0;
        const bool expected = fast_is_valid(form, allow);
        for_each_form(*code_unit_forms(form), [&](auto units, const char* width) {
            ASSERT_EQ(fast_is_valid_code_units(units, allow), expected)
                << "\"" << form << "\" allow_smtputf8=" << allow << ", " << width;
        });
    }
}

// The code units are read in blocks of 16, the last one overlapping the one before it, and a
// text of 8 to 15 units as two overlapping halves: the '@' and a non-ASCII unit of each
// UTF-8 size, at every position of texts around those edges, in every width they fit.
TEST(CodeUnits, AgreeWithTheUtf8FormAtEveryPositionOfABlock) {
    const char32_t non_ascii[] = {0xE9, 0x4F8B, 0xAC00, 0x1F600};
    for (const std::size_t n : {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 80, 81}) {
        for (std::size_t at = 0; at < n; ++at) {
            for (std::size_t p = 0; p < n; ++p) {
                for (const char32_t c : non_ascii) {
                    std::u32string text(n, U'a');
                    text[n - 3] = U'.';
                    text[at] = U'@';
                    text[p] = c;
                    const std::string form = utf8(text);
                    const bool expected = fast_is_valid(form, true);
                    for_each_form(*code_unit_forms(form), [&](auto units, const char* width) {
                        ASSERT_EQ(fast_is_valid_code_units(units, true), expected)
                            << "\"" << form << "\", " << width;
                    });
                }
            }
        }
    }
}

// A surrogate at every position of texts around the block edges leaves no verdict.
TEST(CodeUnits, SurrogateAtEveryPositionOfABlock) {
    for (const std::size_t n : {8, 9, 15, 16, 17, 31, 32, 33, 64, 65}) {
        for (std::size_t p = 0; p < n; ++p) {
            for (const std::uint16_t surrogate : {0xD800, 0xDFFF}) {
                std::vector<std::uint16_t> units(n, 'a');
                units[1] = '@';
                units[n - 3] = '.';
                units[p] = surrogate;
                EXPECT_EQ(fast_is_valid_code_units(std::span<const std::uint16_t>(units), true),
                          std::nullopt)
                    << "at " << p << " of " << n;
            }
        }
    }
}

// A surrogate has no UTF-8 form, wherever it stands and however long the text; a value
// beyond U+10FFFF, which no str holds, is no character of a name.
TEST(CodeUnits, SurrogatesHaveNoVerdict) {
    const std::vector<std::uint16_t> in_domain = {'a', '@', 'b', 0xD800, '.', 'd', 'e'};
    EXPECT_EQ(fast_is_valid_code_units(std::span<const std::uint16_t>(in_domain), true),
              std::nullopt);
    std::vector<std::uint32_t> long_text(300, 'a');
    long_text.back() = 0xDFFF;
    EXPECT_EQ(fast_is_valid_code_units(std::span<const std::uint32_t>(long_text), true),
              std::nullopt);
    const std::vector<std::uint32_t> beyond = {'a', '@', 'b', 0x110000, '.', 'd', 'e'};
    EXPECT_EQ(fast_is_valid_code_units(std::span<const std::uint32_t>(beyond), true), false);
}

}  // namespace
