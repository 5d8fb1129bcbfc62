/*
 * Tests the structural pre-check fast_check, and the entry points fast_tiers and fast_tiers_each,
 * which give the verdict of the first tier that can decide. Hand-written tables fix the verdict at
 * the edges of the rules, random texts are compared with the reference forms, and guard-page tests
 * look for reads past the end of a text. The block form fast_tiers_each is compared with
 * fast_tiers, which is itself compared with the reference. The suites are instantiated over
 * kEveryKernel, so one set of expectations holds for all kernels.
 */
#include "fastpath/fast_check.h"

#include "each_kernel.h"
#include "guard_page.h"
#include "reference_checks.h"

#include <gtest/gtest.h>
#include "case_name.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quillet::fast_check;
using namespace std::string_view_literals;

constexpr std::optional<bool> kNoVerdict = std::nullopt;

struct Case {
    std::string text;
    // true and false are final answers; an empty optional means that fast_check leaves the text to
    // the Unicode tier.
    std::optional<bool> expected;
    const char* why;
};

// Turns the three outcomes into words, so a mismatch prints readably and a missing verdict stays
// distinct from false.
std::string verdict_name(std::optional<bool> v) {
    return v ? (*v ? "true" : "false") : "no verdict";
}

// Serves both tables below, AllAscii and NonAscii, where testing::Combine pairs each kernel with
// each row.
class FastCheckTable : public quillet::testing_support::EachKernelRow<Case> {};

TEST_P(FastCheckTable, Verdict) {
    const Case& c = row();
    EXPECT_EQ(verdict_name(fast_check(c.text)), verdict_name(c.expected))
        << c.why << " (" << c.text.size() << " bytes)";
}

const std::string kE = "\xc3\xa9";  // U+00E9, two bytes

std::string repeat(std::size_t n, char c) { return std::string(n, c); }

// The literal with \x01 is split because a hex escape takes in all the hex digits that follow it:
// unsplit, the letters c, d, e and f would join the escape. The NUL row passes the length 6, since
// a string built from the bare literal would stop at the NUL and hold just "a". The limit rows
// come to 3 + 251 = 254 and 3 + 252 = 255 bytes.
INSTANTIATE_TEST_SUITE_P(
    AllAscii, FastCheckTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(Case{"", false, "empty"}, Case{"a@", false, "two bytes"},
                        Case{"a@.", true, "three bytes: letter, '@', '.'"},
                        Case{"user@example.com", true, "plain address"},
                        Case{"@example.com", false, "'@' first"},
                        Case{"user.name@", false, "'@' last"},
                        Case{"first.last@example", false, "only '.' before the '@'"},
                        Case{"user.example.com", false, "no '@'"},
                        Case{"a@b@c.d", false, "two '@'"}, Case{"a@b.c@", false, "second '@' last"},
                        Case{"a b\x01"
                             "cdefgh@ex.com",
                             true, "space and control byte pass: no classes"},
                        Case{"..a..@..", true, "no dot rules"},
                        Case{std::string("a\0@b.c", 6), true, "NUL is an ordinary byte"},
                        Case{"a@b" + repeat(251, '.'), true, "254 bytes"},
                        Case{"a@b" + repeat(252, '.'), false, "255 bytes"})),
    quillet::testing_support::kernel_and_named_by<&Case::why>);

// Sizes count bytes, and kE takes two: a local part of 62 + 2 = 64 bytes goes on to the next tier,
// while 63 + 2 = 65 is refused. For the whole text, 2 + 248 + 2 + 2 = 254 bytes goes on, and one
// more 'b' makes 255 and a refusal. A row expects false where structure alone rules the text out,
// even though it holds non-ASCII bytes.
INSTANTIATE_TEST_SUITE_P(
    NonAscii, FastCheckTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            Case{kE + "@ex.com", kNoVerdict, "passes the pre-checks: the Unicode tier decides"},
            Case{"a@" + kE + ".com", kNoVerdict, "non-ASCII domain"}, Case{kE, false, "two bytes"},
            Case{kE + "xyz", false, "no '@'"},
            Case{kE + "@a@b.c", false, "second '@' after the non-ASCII byte"},
            Case{"a@" + kE + "@b.c", false, "second '@' found only by the search from the start"},
            Case{"@" + kE + ".com", false, "empty local part"},
            Case{repeat(62, 'a') + kE + "@ex.com", kNoVerdict, "64-byte local part"},
            Case{repeat(63, 'a') + kE + "@ex.com", false, "65-byte local part"},
            Case{kE + "@a.", false, "two-byte domain"}, Case{kE + "@.", false, "one-byte domain"},
            Case{kE + "@a.b", kNoVerdict, "three-byte domain"},
            Case{kE + "@example", false, "no '.' in the domain"},
            Case{kE + ".x@example", false, "only '.' before the '@'"},
            Case{" " + kE + "@ex.com ", kNoVerdict, "untrimmed text; spaces are the next tier's"},
            Case{"a@" + repeat(249, 'b') + ".c" + kE, false, "255 bytes"},
            Case{"a@" + repeat(248, 'b') + ".c" + kE, kNoVerdict, "254 bytes"},
            Case{"a b@" + kE + ".com", kNoVerdict, "ASCII local part with a space: next tier"})),
    quillet::testing_support::kernel_and_named_by<&Case::why>);

// Separate fixtures give each group of tests its own suite, and each suite needs its own
// instantiation at the end of the file.
class FastCheckGuardPage : public quillet::testing_support::EachKernel {};
class FastTiers : public quillet::testing_support::EachKernel {};
class FastCheckProperty : public quillet::testing_support::EachKernel {};
class FastTiersEach : public quillet::testing_support::EachKernel {};

TEST_P(FastCheckGuardPage, NoReadPastTheEnd) {
    quillet::testing_support::GuardPage guard;
    ASSERT_TRUE(guard.ready());
    const std::string_view fills[] = {
        "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz@example.com"sv,
        "abcdefghijklmnopqrstuvwxyz\xc3\xa9"
        "abcdefghijklmnopqrstuvwxyz@ex.com"sv,
        "abcdefghijklmnopqrstuvwxyz@abcdefghijklmnopqrstuvwxyzabcdefghijk"sv,
    };
    for (const std::string_view fill : fills) {
        for (std::size_t length = 0; length <= fill.size(); ++length) {
            const std::string_view text = guard.place(fill.substr(fill.size() - length));
            EXPECT_EQ(fast_check(text), quillet::reference::fast_check(text)) << length;
        }
    }
}

TEST_P(FastCheckProperty, AgreesWithTheByteAtATimeForm) {
    // Fillers with and without non-ASCII bytes, then zero to two '@' and a few '.' at random
    // places, at every length up to the limit, so texts span one to four mask words.
    std::mt19937 random(7);
    const std::string_view fillers[] = {"abc-\x01 \x7fZ9"sv, "abc\xc3\xa9"sv, "a"sv};
    for (int round = 0; round < 200000; ++round) {
        const std::string_view filler = fillers[round % 3];
        // The remainder gives 0 to 259 bytes, so some texts exceed the 254-byte limit.
        std::string text(random() % 260, ' ');
        // Picks single bytes, not characters, so the two halves of U+00E9 can land apart and the
        // text need not be well-formed UTF-8.
        for (char& c : text) c = filler[random() % filler.size()];
        // Counting down puts the dots in first: marks = 5 writes three '.' and then two '@'. A
        // later mark can overwrite an earlier one, so fewer may remain than were written.
        for (unsigned marks = random() % 6; marks > 0 && !text.empty(); --marks) {
            text[random() % text.size()] = marks <= 2 ? '@' : '.';
        }
        ASSERT_EQ(fast_check(text), quillet::reference::fast_check(text)) << text;
    }
}

TEST_P(FastTiers, AgreeWithTheLongVerdictThenTheStructuralPass) {
    // One call gives tier 1's verdict or tier 2's; the lengths straddle a chunk of each
    // kernel, the 254-byte limit of tier 2 and whole-word tails of every size, and the
    // fillers put control bytes and high bytes in the tail as well as inside whole words.
    std::mt19937 random(13);
    const std::string_view fillers[] = {"abc.-"sv, "ab\x01\x1f\x7f"sv, "ab\xc3\xa9"sv};
    // No length here may be zero, because the code below takes remainders by text.size().
    const std::size_t lengths[] = {31,  32,  63,  64,  65,  127, 128, 129, 253,
                                   254, 255, 256, 257, 259, 263, 300, 512, 1000};
    for (int round = 0; round < 40000; ++round) {
        std::string text(lengths[random() % std::size(lengths)], 'a');
        const std::string_view filler = fillers[round % 3];
        for (char& c : text) {
            if (random() % 8 == 0) c = filler[random() % filler.size()];
        }
        // Mostly one '@' with a '.' after it, so that the verdict often hinges on the tail.
        const std::size_t at = random() % text.size();
        text[at] = '@';
        // The first condition also keeps the divisor below from being zero when the '@' is the
        // last byte. With 31 bytes and the '@' at 28, the '.' lands at 29 + (0 or 1), always after
        // the '@'.
        if (at + 1 < text.size() && random() % 4 != 0) {
            text[at + 1 + random() % (text.size() - at - 1)] = '.';
        }
        if (random() % 8 == 0) text[random() % text.size()] = '@';
        ASSERT_EQ(quillet::fast_tiers(text), quillet::reference::fast_tiers(text))
            << text.size() << " bytes: " << text;
    }
}

TEST_P(FastTiersEach, EachTextGetsTheVerdictOfFastTiers) {
    // Blocks of every size up to the limit, of texts that each tier decides, that only the
    // Unicode tier decides, and that are refused before any tier: the verdicts and the
    // undecided bits must be those of fast_tiers text by text, with nothing written past the
    // block.
    std::mt19937 random(17);
    // The two long department addresses are 64 and 67 bytes, one at a 64-byte boundary and one
    // just past it.
    const std::string_view pool[] = {
        "user@example.com"sv,
        "a@b.c"sv,
        "a@b"sv,
        ""sv,
        "@example.com"sv,
        "jos\xc3\xa9@ab.cd"sv,
        "user@m\xc3\xbcnchen.de"sv,
        "\xc3\xa9@"sv,
        "first.middle.last.department@subdomain.region.corporate-exam.com"sv,
        "first.middle.last.department@subdomain.region.corporate-example.com"sv,
        "ab\x01 cd@ef.gh"sv,
        "a@b@c.d"sv,
    };
    // The views in texts point into this string, so it must outlive them. It is 300 + 12 = 312
    // bytes long.
    const std::string long_text = std::string(300, 'a') + "@example.com";
    for (std::size_t size = 0; size <= quillet::kTiersBlockSize; ++size) {
        std::vector<std::string_view> texts(size);
        for (std::string_view& text : texts) {
            // The range is one wider than the pool: with 12 entries, pick runs from 0 to 12, and
            // 12 selects long_text.
            const std::size_t pick = random() % (std::size(pool) + 1);
            text = pick < std::size(pool) ? pool[pick] : std::string_view(long_text);
        }
        // The extra last byte is a sentinel; 0xee differs from both values a verdict can take, 0
        // and 1.
        std::vector<std::uint8_t> verdicts(size + 1, 0xee);
        const std::uint64_t undecided = quillet::fast_tiers_each(texts, verdicts.data());
        for (std::size_t k = 0; k < size; ++k) {
            const std::optional<bool> expected = quillet::fast_tiers(texts[k]);
            // Bit k is set exactly when fast_tiers gives no verdict for text k.
            EXPECT_EQ(((undecided >> k) & 1) != 0, !expected) << size << "/" << k;
            // An undecided text must still have 0 written as its verdict, so 0xee may not remain
            // there.
            EXPECT_EQ(verdicts[k], expected.value_or(false) ? 1 : 0) << size << "/" << k;
        }
        // Bits beyond the block must be clear. A full block of 64 has no such bits, and shifting a
        // 64-bit value by 64 is undefined.
        if (size < 64) {
            EXPECT_EQ(undecided >> size, 0U) << size;
        }
        EXPECT_EQ(verdicts[size], 0xee) << size;
    }
}

TEST_P(FastTiersEach, NoReadPastTheEndOfAnyText) {
    quillet::testing_support::GuardPage guard;
    ASSERT_TRUE(guard.ready());
    const std::string_view fill =
        "abcdefghijklmnopqrstuvwxyz@abcdefghijklmnopqrstuvwxyzabcdefghijk.com"sv;
    // The fill is 68 bytes of ASCII, so no length may be left undecided. At 42 bytes the text
    // starts with the '@', and 43 is the first length with a local part.
    for (std::size_t length = 0; length <= fill.size(); ++length) {
        const std::string_view text = guard.place(fill.substr(fill.size() - length));
        std::uint8_t verdict = 0xee;
        const std::uint64_t undecided = quillet::fast_tiers_each({&text, 1}, &verdict);
        EXPECT_EQ(undecided, 0U) << length;
        EXPECT_EQ(verdict, quillet::reference::fast_tiers(text).value_or(false) ? 1 : 0) << length;
    }
}

// GoogleTest runs a TEST_P only through an instantiation, so a new fixture needs an entry here
// too.
INSTANTIATE_TEST_SUITE_P(Kernels, FastTiersEach, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, FastTiers, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, FastCheckGuardPage, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, FastCheckProperty, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

}  // namespace
