#include "fastpath/ultra_check.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "each_kernel.h"
#include "guard_page.h"
#include "reference_checks.h"

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using quillet::ultra_check;

struct Case {
    std::string_view text;
    bool expected;
    const char* why;
};

class UltraCheckTable : public quillet::testing_support::EachKernelRow<Case> {};

TEST_P(UltraCheckTable, Verdict) {
    const Case& c = row();
    EXPECT_EQ(ultra_check(c.text), c.expected) << c.why << ": \"" << c.text << '"';
    EXPECT_EQ(quillet::reference::ultra_check(c.text), c.expected) << c.why;
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Transitions, UltraCheckTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            Case{"user@example.com", true, "plain address"}, Case{"a@b.c", true, "shortest labels"},
            Case{"first.last+tag@sub.example.org", true, "local dots and symbols"},
            Case{"!#$%&'*+-/=?^_`{|}~@x.y", true, "all 19 local symbols"},
            Case{"user@exam-ple-.com", true, "label may end with '-'"},
            // Start: '.' and '@' are excluded, anything else opens the local part.
            Case{".user@example.com", false, "starts with '.'"},
            Case{"@example.com", false, "starts with '@'"},
            Case{" user@example.com", true, "space as first byte is taken"},
            Case{"\x01user@example.com", true, "control byte as first byte is taken"},
            // Local.
            Case{"us er@example.com", false, "space inside local part"},
            Case{"us\"er@example.com", false, "double quote not in local set"},
            Case{"us(er@example.com", false, "'(' not in local set"},
            Case{"us\x7f"
                 "er@example.com",
                 false, "DEL not in local set"},
            Case{"user.@example.com", false, "'.' right before '@'"},
            Case{"us..er@example.com", false, "two dots in the local part"},
            // LocalDot: anything but '.' and '@'.
            Case{"us. er@example.com", true, "space right after a local '.' is taken"},
            // AfterAt: '-', '.', '@' excluded; anything else opens the first label.
            Case{"user@-example.com", false, "domain starts with '-'"},
            Case{"user@.example.com", false, "domain starts with '.'"},
            Case{"user@@example.com", false, "second '@' right after the first"},
            Case{"user@ example.com", true, "space as first domain byte is taken"},
            Case{"user@_x.com", true, "'_' as first domain byte is taken"},
            // Label.
            Case{"user@exa_mple.com", false, "'_' inside a label"},
            Case{"user@exa mple.com", false, "space inside a label"},
            Case{"user@example.com@x.y", false, "second '@' in the domain"},
            Case{"user@example..com", false, "empty label"},
            Case{"user@example.com.", false, "ends with '.'"},
            Case{"user@example", false, "no dot in the domain"},
            Case{"user@", false, "ends right after '@'"},
            // LabelDot: '-', '.', '@' excluded.
            Case{"user@example.-com", false, "label starts with '-'"},
            Case{"user@example. com", true, "space as first byte of a later label is taken"},
            // Non-ASCII: a lead byte may be taken where any byte is, its continuation fails.
            Case{"\xc3\xa9@example.com", false, "non-ASCII lead byte at Start"},
            Case{"user@\xc3\xa9xample.com", false, "non-ASCII lead byte after '@'"},
            Case{"user@example.\xc3\xa9", false, "non-ASCII lead byte after a domain '.'"},
            Case{"us\xc3\xa9r@example.com", false, "non-ASCII inside the local part"},
            Case{"user@ex\xc3\xa9mple.com", false, "non-ASCII inside a label"},
            // Embedded NUL bytes are ordinary bytes.
            Case{"\0@a.b"sv, true, "NUL as first byte is taken"},
            Case{"a\0@a.b"sv, false, "NUL inside the local part"})),
    quillet::testing_support::kernel_and_named_by<&Case::why>);

// A text of `size` bytes of 'a' with a '@' at `at`, a '.' three bytes before the end, and
// then the `placed` bytes at their offsets. The rows put the bytes that steer the machine on
// the boundaries the kernels cut a text at: one word up to 64 bytes, and above that pieces of
// 8 or 32 bytes, the last one ending with the text and sharing bytes with the one before.
struct ShapedCase {
    std::size_t size;
    std::size_t at;
    std::vector<std::pair<std::size_t, char>> placed;
    bool expected;
    const char* why;
};

void PrintTo(const ShapedCase& c, std::ostream* out) { *out << c.size << " bytes: " << c.why; }

std::string shaped_text(const ShapedCase& c) {
    std::string text(c.size, 'a');
    text[c.at] = '@';
    text[c.size - 3] = '.';
    for (const auto& [offset, byte] : c.placed) text[offset] = byte;
    return text;
}

class UltraCheckShapedTable : public quillet::testing_support::EachKernelRow<ShapedCase> {};

TEST_P(UltraCheckShapedTable, Verdict) {
    const ShapedCase& c = row();
    const std::string text = shaped_text(c);
    EXPECT_EQ(ultra_check(text), c.expected) << c.why << ": \"" << text << '"';
    EXPECT_EQ(quillet::reference::ultra_check(text), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, UltraCheckShapedTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            ShapedCase{64, 20, {}, true, "64 bytes: the longest text judged as one word"},
            ShapedCase{65, 20, {}, true, "65 bytes: the shortest text judged piece by piece"},
            ShapedCase{128, 70, {}, true, "128 bytes: pieces end exactly with the text"},
            ShapedCase{129, 70, {}, true, "129 bytes: a last piece of one fresh byte"},
            ShapedCase{254, 100, {}, true, "254 bytes: the longest allowed"},
            ShapedCase{255, 100, {}, false, "255 bytes: one too many"},
            ShapedCase{100, 32, {}, true, "'@' on the first byte of a piece"},
            ShapedCase{100, 64, {}, true, "'@' on the first byte of the second word"},
            ShapedCase{100, 63, {}, true, "'@' on the last byte of a piece"},
            ShapedCase{100, 32, {{31, '.'}}, false, "'.@' across a piece boundary"},
            ShapedCase{100, 63, {{64, '-'}}, false, "domain starting with '-' on a new piece"},
            ShapedCase{100, 63, {{64, ' '}}, true, "space opening the domain on a new piece"},
            ShapedCase{100, 31, {{32, '.'}}, false, "domain starting with '.' on a new piece"},
            ShapedCase{100, 50, {{31, '.'}, {32, ' '}}, true, "space after a local '.', new piece"},
            ShapedCase{100, 50, {{31, '.'}, {32, '.'}}, false, "'..' across a piece boundary"},
            ShapedCase{100, 20, {{63, '.'}, {64, '-'}}, false, "'-' opens a label on a new piece"},
            ShapedCase{100, 20, {{63, '.'}, {64, ' '}}, true, "space opens a label on a new piece"},
            ShapedCase{100, 20, {{63, '.'}, {64, '.'}}, false, "empty label across pieces"},
            ShapedCase{100, 20, {{40, '!'}}, false, "local symbol inside the domain"},
            ShapedCase{100, 70, {{40, '!'}}, true, "local symbol in a long local part"},
            ShapedCase{70, 45, {}, true, "'@' among the bytes the last piece shares"},
            ShapedCase{70, 45, {{40, '+'}}, true, "local symbol shared, '@' past it"},
            ShapedCase{72, 66, {{50, '+'}}, true, "'@' only among the last piece's own bytes"},
            ShapedCase{70, 40, {{66, '@'}}, false, "second '@' in the last piece"},
            ShapedCase{70, 60, {{59, '.'}}, false, "'.@' among the shared bytes"},
            ShapedCase{70, 20, {{37, '.'}, {38, '-'}}, false, "'-' opens a label at last piece"},
            ShapedCase{70, 20, {{45, '.'}, {67, 'a'}}, true, "only domain '.' in shared bytes"},
            ShapedCase{200, 20, {{100, '@'}}, false, "second '@', all-domain piece"},
            ShapedCase{200, 20, {{100, '_'}}, false, "'_', all-domain piece"},
            ShapedCase{200, 150, {{40, '('}}, false, "'(', all-local piece"},
            ShapedCase{200, 150, {{40, '.'}, {41, ' '}}, true, "space after '.', all-local piece"},
            ShapedCase{100, 50, {{97, 'a'}}, false, "no '.' in a long domain"},
            ShapedCase{100, 50, {{99, '.'}}, false, "a long text ending with '.'"},
            ShapedCase{65, 20, {{64, '.'}}, false, "the one fresh byte of a last piece is '.'"},
            ShapedCase{
                100, 50, {{70, '\xc3'}, {71, '\xa9'}}, false, "non-ASCII in a long domain"})),
    quillet::testing_support::kernel_and_named_by<&ShapedCase::why>);

class UltraCheckLength : public quillet::testing_support::EachKernel {};
class UltraCheckProperty : public quillet::testing_support::EachKernel {};
class UltraCheckGuardPage : public quillet::testing_support::EachKernel {};

TEST_P(UltraCheckLength, ShortTextsAreRefused) {
    EXPECT_FALSE(ultra_check(""));
    EXPECT_FALSE(ultra_check("a"));
    EXPECT_FALSE(ultra_check("a@"));
}

TEST_P(UltraCheckLength, LimitsAreThreeAndTwoHundredFiftyFour) {
    // "a@b" has no domain dot, so the three-byte limit shows with a text that would be valid
    // but for its length: the state machine needs at least "a@b.c".
    EXPECT_FALSE(ultra_check("a@b"));
    auto address_of_length = [](std::size_t n) {
        const std::string suffix = "@example.com";
        return std::string(n - suffix.size(), 'a') + suffix;
    };
    EXPECT_TRUE(ultra_check(address_of_length(254)));
    EXPECT_FALSE(ultra_check(address_of_length(255)));
}

TEST_P(UltraCheckLength, ReadsNoByteBeyondTheText) {
    // The view ends before the trailing ".com": only "user@example" is the text.
    const std::string buffer = "user@example.com";
    EXPECT_FALSE(ultra_check(std::string_view(buffer).substr(0, 12)));
    EXPECT_TRUE(ultra_check(std::string_view(buffer)));
}

TEST_P(UltraCheckProperty, AgreesWithTheStateMachine) {
    // Short alphabets of the bytes that steer the machine, so that valid texts are common.
    const std::string_view alphabets[] = {"a.@-"sv, "ab.@- \x01\x7f\xc3\xa9\"_"sv, "a.@"sv};
    std::mt19937 random(11);
    for (int round = 0; round < 300000; ++round) {
        const std::string_view alphabet = alphabets[round % 3];
        std::string text(3 + random() % (round % 100 == 0 ? 260 : 40), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        ASSERT_EQ(ultra_check(text), quillet::reference::ultra_check(text)) << text;
    }
}

TEST_P(UltraCheckProperty, EveryByteInEveryStateAgrees) {
    // Each byte value placed in each kind of position of a valid address.
    const std::string base = "ab.cd@ef.gh-i.jk";
    for (std::size_t position = 0; position < base.size(); ++position) {
        for (int b = 0; b < 256; ++b) {
            std::string text = base;
            text[position] = static_cast<char>(b);
            ASSERT_EQ(ultra_check(text), quillet::reference::ultra_check(text))
                << "byte " << b << " at " << position;
            text.insert(position, 1, static_cast<char>(b));
            ASSERT_EQ(ultra_check(text), quillet::reference::ultra_check(text))
                << "byte " << b << " inserted at " << position;
        }
    }
}

TEST_P(UltraCheckProperty, PairsAcrossEveryChunkBoundaryAgree) {
    // A '.' followed by a byte the states after it treat specially, at every offset of long
    // addresses: each chunk boundary of each kernel falls between the two bytes somewhere, so
    // the state carried from one chunk to the next is tested in the local part and the domain.
    const std::string base = std::string(60, 'a') + "@" + std::string(80, 'b') + ".cd";
    for (std::size_t offset = 0; offset + 1 < base.size(); ++offset) {
        for (const char next : {'.', '@', '-', ' ', 'x'}) {
            std::string text = base;
            text[offset] = '.';
            text[offset + 1] = next;
            ASSERT_EQ(ultra_check(text), quillet::reference::ultra_check(text))
                << "'." << next << "' at " << offset;
            // The same with the '@' right before the boundary pair.
            text = base;
            text[60] = 'a';
            text[offset] = '@';
            text[offset + 1] = next;
            ASSERT_EQ(ultra_check(text), quillet::reference::ultra_check(text))
                << "'@" << next << "' at " << offset;
        }
    }
}

TEST_P(UltraCheckGuardPage, NoReadPastTheEnd) {
    quillet::testing_support::GuardPage guard;
    ASSERT_TRUE(guard.ready());
    const std::string fill = std::string(200, 'a') + "@" + std::string(60, 'b') + ".cd";
    for (std::size_t length = 0; length <= fill.size(); ++length) {
        const std::string_view text =
            guard.place(std::string_view(fill).substr(fill.size() - length));
        EXPECT_EQ(ultra_check(text), quillet::reference::ultra_check(text)) << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, UltraCheckLength, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, UltraCheckProperty, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, UltraCheckGuardPage, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

}  // namespace
