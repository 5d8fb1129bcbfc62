#include "simd/scan.h"

#include "each_kernel.h"
#include "guard_page.h"
#include "reference_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quillet::ascii_prescan;
using quillet::contains_dot;
using quillet::count_at_signs;
using quillet::find_at_sign;
using quillet::long_ascii_check;
using namespace std::string_view_literals;

namespace reference = quillet::reference;

void expect_same_as_reference(std::string_view t) {
    SCOPED_TRACE(testing::Message() << "length " << t.size());
    EXPECT_EQ(ascii_prescan(t), reference::ascii_prescan(t));
    EXPECT_EQ(count_at_signs(t), reference::count_at_signs(t));
    EXPECT_EQ(find_at_sign(t), reference::find_at_sign(t));
    EXPECT_EQ(contains_dot(t), reference::contains_dot(t));
    EXPECT_EQ(long_ascii_check(t), reference::long_ascii_check(t));
}

class ScanProperty : public quillet::testing_support::EachKernel {};
class CountAtSigns : public quillet::testing_support::EachKernel {};
class FindAtSign : public quillet::testing_support::EachKernel {};
class AsciiPrescan : public quillet::testing_support::EachKernel {};
class LongAsciiCheck : public quillet::testing_support::EachKernel {};
class ScanGuardPage : public quillet::testing_support::EachKernel {};

// Bytes that each scan treats specially, plus ordinary filler; '@' and '.' are weighted so
// that one, two or no '@' and dots on either side all occur often.
constexpr std::array<char, 14> kAlphabet = {'a', 'a', 'a',    'Z',    '@',    '@',    '.',
                                            '.', ' ', '\x01', '\x1f', '\x7f', '\x80', '\xff'};

TEST_P(ScanProperty, RandomTextsAgreeWithByteAtATime) {
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> rare(0, 9);
    // Up to 100 bytes: several 16-byte chunks with every leftover of whole words and tail.
    for (std::size_t length = 0; length <= 100; ++length) {
        for (int round = 0; round < 400; ++round) {
            std::string text(length, 'a');
            // Most texts are plain letters with a few specials, so prescan passes often
            // enough for long_ascii_check to be compared on lengths of 32 and more.
            for (char& c : text) {
                if (rare(rng) < 3) c = kAlphabet[pick(rng)];
            }
            expect_same_as_reference(text);
        }
    }
}

TEST_P(ScanProperty, EverySpecialByteAtEveryOffset) {
    // One special byte at each offset of texts of every length 0..40 covers each word, each
    // word boundary and each tail position deterministically.
    const std::array<char, 7> specials = {'@', '.', '\x00', '\x01', '\x7f', '\x80', '\xff'};
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const char special : specials) {
                std::string text(length, 'x');
                text[at] = special;
                expect_same_as_reference(text);
                // The same with an address around it, so long_ascii_check meets a real
                // verdict: one '@' near the start and a '.' at the special's place.
                if (length >= 3 && at != 1) {
                    text[1] = '@';
                    expect_same_as_reference(text);
                }
            }
        }
    }
}

TEST_P(ScanProperty, UnalignedStartsAgree) {
    // memcpy loads must not care where the text starts inside its buffer.
    const std::string buffer =
        "xx@ab.cd\x01"
        "efghij@kl.mn\x7fopqrstu.vw@xyz0123456789.ab";
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length = 0; start + length <= buffer.size(); ++length) {
            expect_same_as_reference(std::string_view(buffer).substr(start, length));
        }
    }
}

TEST_P(CountAtSigns, EveryByteMaskOfAWord) {
    // All 256 ways a word can hold '@' bytes, in the first and in a later word: checks the
    // mask extraction and the bit count of each mask.
    for (unsigned mask = 0; mask < 256; ++mask) {
        std::string word(8, 'A');  // 'A' = 0x41 sits one above '@'
        for (unsigned k = 0; k < 8; ++k) {
            if (mask & (1U << k)) word[k] = '@';
        }
        const auto expected_first =
            mask == 0 ? std::nullopt : std::optional<std::size_t>(std::countr_zero(mask));
        EXPECT_EQ(count_at_signs(word), static_cast<std::size_t>(std::popcount(mask))) << mask;
        EXPECT_EQ(find_at_sign(word), expected_first) << mask;
        const std::string later = "bbbbbbbb" + word;
        EXPECT_EQ(count_at_signs(later), static_cast<std::size_t>(std::popcount(mask))) << mask;
        EXPECT_EQ(find_at_sign(later),
                  expected_first ? std::optional(*expected_first + 8) : std::nullopt)
            << mask;
    }
}

TEST_P(CountAtSigns, BothSidesOfAWordBoundaryAndTheTail) {
    std::string text(43, 'a');
    text[7] = '@';
    text[8] = '@';
    text[42] = '@';
    EXPECT_EQ(count_at_signs(text), 3U);
    EXPECT_EQ(find_at_sign(text), 7U);
}

TEST_P(FindAtSign, NeighboursOfTheAtDoNotMislead) {
    // Bytes next to 0x40 in value, and high bytes, around and without a real '@'.
    EXPECT_EQ(find_at_sign("\x3f\x41\xc0\xbf\x7f\x00\x01\x80"sv), std::nullopt);
    EXPECT_EQ(find_at_sign("\xc0\xc0\xc0\xc0\xc0\xc0\xc0\xc0@"sv), 8U);
    EXPECT_EQ(find_at_sign("\x41\x41\x41@\x41\x41\x41\x41"sv), 3U);
}

struct PrescanCase {
    std::string text;
    bool expected;
    const char* why;
};

std::string printable(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('!' + i % 94);
    return text;
}

std::string with_byte(std::string text, std::size_t offset, char byte) {
    text[offset] = byte;
    return text;
}

TEST_P(AsciiPrescan, ControlBytesCountOnlyInTheTail) {
    const PrescanCase cases[] = {
        {printable(32), true, "printable, tail empty"},
        {with_byte(printable(32), 3, '\x01'), true, "0x01 inside a whole word is spared"},
        {with_byte(printable(33), 32, '\x01'), false, "0x01 in the tail"},
        {with_byte(printable(33), 32, '\x7f'), true, "0x7F in the tail passes"},
        {with_byte(printable(33), 32, ' '), true, "space in the tail passes"},
        {with_byte(printable(33), 32, '\x1f'), false, "0x1F in the tail"},
        {with_byte(printable(32), 31, '\x80'), false, "0x80 in a whole word"},
        {with_byte(printable(33), 32, '\x80'), false, "0x80 in the tail"},
        {with_byte(printable(40), 0, '\xff'), false, "0xFF as first byte"},
        {std::string(), true, "empty text"},
        {std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8), true, "NUL bytes in a whole word"},
        {std::string("\x00", 1), false, "NUL byte in the tail"},
    };
    for (const PrescanCase& c : cases) {
        EXPECT_EQ(ascii_prescan(c.text), c.expected) << c.why;
    }
}

TEST(ContainsDot, AroundTheLoopToSearchSwitch) {
    for (std::size_t n = 0; n <= 40; ++n) {
        EXPECT_FALSE(contains_dot(std::string(n, 'a'))) << n;
        for (std::size_t at = 0; at < n; ++at) {
            EXPECT_TRUE(contains_dot(with_byte(std::string(n, 'a'), at, '.'))) << n << ' ' << at;
        }
    }
    // A dot just past the end of the view is not in the text.
    const std::string buffer = std::string(20, 'a') + ".";
    EXPECT_FALSE(contains_dot(std::string_view(buffer).substr(0, 20)));
    EXPECT_FALSE(contains_dot(std::string_view(buffer).substr(0, 10)));
}

struct LongCase {
    std::string text;
    bool expected;
    const char* why;
};

std::string address32(std::size_t at, std::size_t dot) {
    std::string text(32, 'a');
    text[at] = '@';
    text[dot] = '.';
    return text;
}

TEST_P(LongAsciiCheck, Verdicts) {
    std::string huge(5000, 'a');
    huge[2500] = '@';
    huge[4000] = '.';
    const LongCase cases[] = {
        {address32(5, 20), true, "'@' at 5, '.' at 20"},
        {address32(0, 20), false, "'@' first"},
        {address32(31, 20), false, "'@' last"},
        {address32(20, 5), false, "only '.' before the '@'"},
        {with_byte(address32(5, 20), 10, '@'), false, "two '@' in whole words"},
        {address32(5, 20) + "@", false, "second '@' in the tail"},
        {std::string(32, 'a'), false, "no '@'"},
        {address32(5, 31), true, "'.' as last byte still counts"},
        {address32(30, 31), true, "'@' right before the last byte"},
        {with_byte(address32(5, 20), 1, ' '), true, "no character class: space passes"},
        {huge, true, "no length limit"},
    };
    for (const LongCase& c : cases) {
        EXPECT_EQ(long_ascii_check(c.text), c.expected) << c.why;
    }
}

TEST_P(ScanGuardPage, NoReadPastTheEnd) {
    quillet::testing_support::GuardPage guard;
    ASSERT_TRUE(guard.ready());
    // Each fill repeated past 40 bytes; every suffix of length 0..40 ends at the guard.
    const std::array<std::string_view, 4> patterns = {
        "a"sv, "a@b.cdefghij@kl"sv, "\x01\x02\x1f\x7f\x80\xff@."sv, "xxxxxxxxxxx@xxxxx.xxx"sv};
    for (const std::string_view pattern : patterns) {
        std::string fill;
        while (fill.size() < 48) fill += pattern;
        for (std::size_t length = 0; length <= 40; ++length) {
            const std::string_view text =
                guard.place(std::string_view(fill).substr(fill.size() - length));
            expect_same_as_reference(text);
        }
    }
    // Lengths of a whole page and just under: many words, then a tail of each size.
    for (std::size_t length = 4088; length <= 4096; ++length) {
        std::string text(length, 'a');
        text[length / 2] = '@';
        text[length - 2] = '.';
        expect_same_as_reference(guard.place(text));
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScanProperty, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, CountAtSigns, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, FindAtSign, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, AsciiPrescan, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, LongAsciiCheck, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, ScanGuardPage, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

}  // namespace
