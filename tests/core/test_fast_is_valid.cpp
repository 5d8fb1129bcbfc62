#include "lib/fast_is_valid.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "code_unit_forms.h"
#include "each_kernel.h"
#include "reference_checks.h"

#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/validate_domain.h"
#include "simd/scan.h"

namespace {

using quillet::fast_is_valid;
using quillet::unicode_check;
using namespace std::string_view_literals;

const std::string kE = "\xc3\xa9";              // U+00E9
const std::string kIdeoSpace = "\xe3\x80\x80";  // U+3000
const std::string kNbsp = "\xc2\xa0";           // U+00A0

std::string repeat(std::size_t n, char c) { return std::string(n, c); }

struct Case {
    std::string text;
    bool smtputf8;
    bool expected;
    const char* why;
};

class FastIsValidTable : public quillet::testing_support::EachKernelRow<Case> {};

TEST_P(FastIsValidTable, Verdict) {
    const Case& c = row();
    EXPECT_EQ(fast_is_valid(c.text, c.smtputf8), c.expected)
        << c.why << " (" << c.text.size() << " bytes, allow_smtputf8=" << c.smtputf8 << ")";
    // A str holding the text gets the same answer from its code units.
    if (const auto forms = quillet::testing_support::code_unit_forms(c.text)) {
        quillet::testing_support::for_each_form(*forms, [&](auto units, const char* width) {
            EXPECT_EQ(quillet::fast_is_valid_code_units(units, c.smtputf8), c.expected)
                << c.why << ", " << width;
        });
    }
}

// A printable-ASCII text of n bytes with one '@' in the middle and a '.' after it.
std::string long_printable(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
    text[n / 2] = '@';
    text[n / 2 + 5] = '.';
    return text;
}

std::string with_byte(std::string text, std::size_t offset, char byte) {
    text[offset] = byte;
    return text;
}

// Plain ASCII: only the '@', a '.' after it and, below the long tier, the length matter.
INSTANTIATE_TEST_SUITE_P(
    PlainAscii, FastIsValidTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            Case{"a b\x01"
                 "cdefghij@exam.com",
                 true, true, "20 bytes, space and 0x01 pass"},
            Case{"a@.", true, true, "three bytes"}, Case{"a@", true, false, "two bytes"},
            Case{"first.last@example", true, false, "only '.' before the '@'"},
            Case{"a@b@example.com", true, false, "two '@'"},
            Case{" user@example.com ", true, true,
                 "surrounding spaces are not trimmed, not refused"},
            Case{"user@example.com", false, true, "flag is irrelevant to ASCII"},
            Case{long_printable(300), true, true, "300 bytes: long tier has no length limit"},
            Case{with_byte(long_printable(300), 299, '\x01'), true, false,
                 "0x01 in the tail: tier 2 and its 254-byte limit"},
            Case{with_byte(long_printable(300), 10, '\x01'), true, true,
                 "0x01 inside a whole word: still the long tier"},
            Case{with_byte(long_printable(31), 30, '\x01'), true, true,
                 "31 bytes never take the long tier"},
            Case{with_byte(long_printable(32), 3, '\x7f'), true, true, "DEL passes"})),
    quillet::testing_support::kernel_and_named_by<&Case::why>);

// A non-ASCII byte anywhere: tier 2's pre-checks on the untrimmed text, then tier 3.
INSTANTIATE_TEST_SUITE_P(
    NonAscii, FastIsValidTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            Case{"jos" + kE + "@ab.cd", true, true, "non-ASCII local part allowed"},
            Case{"jos" + kE + "@ab.cd", false, false, "non-ASCII local part refused"},
            Case{"a@" + repeat(249, 'b') + ".c" + kE, true, false, "255 bytes"},
            Case{with_byte(long_printable(300), 10, '\x80'), true, false, "300 bytes, one 0x80"},
            Case{repeat(63, 'a') + kE + "@ab.cd", true, false, "65-byte local part"},
            Case{repeat(62, 'a') + kE + "@ab.cd", true, true, "64-byte local part"},
            Case{kE + "@a.", true, false, "two-byte domain"},
            Case{"a b@" + kE + "x.com", true, false, "space in an ASCII local part, tier 3"},
            Case{"jo s" + kE + "@ab.cd", true, false, "inner space is not trimmed"},
            Case{kE + "@123.45", true, false, "domain of digits and dots"},
            Case{kE + "@123.4a", true, true, "a letter makes it a name"},
            Case{kE + "@1.2.3.4", true, false, "dotted quad without brackets"},
            Case{kE + "@[1.2.3.4]", true, false, "bracketed literal in the label check"},
            Case{kE + "@ab..cd", true, false, "empty label"},
            Case{kE + "@.ab.cd", true, false, "leading empty label"},
            Case{kE + "@ab.cd.", true, false, "trailing empty label"},
            Case{kE + "@" + repeat(64, 'a') + ".cd", true, false, "64-byte label"},
            Case{kE + "@" + repeat(63, 'a') + ".cd", true, true, "63-byte label"},
            Case{kE + "@-ab.cd", true, false, "label starts with '-'"},
            Case{kE + "@ab-.cd", true, false, "label ends with '-'"},
            Case{kE + "@a-b.c-d", true, true, "inner '-'"},
            Case{kE + "@ab_x.cd", true, false, "'_' in a label"},
            Case{"." + kE + "@ab.cd", true, false, "local part starts with '.'"},
            Case{kE + ".@ab.cd", true, false, "local part ends with '.'"},
            Case{kE + "..x@ab.cd", true, false, "two '.' in a row"},
            Case{kE + ".x.y@ab.cd", true, true, "single dots"},
            Case{kE + "(x)@ab.cd", true, false, "'(' outside the local set"},
            Case{"a@" + kE + "@b.cd", true, false, "second '@'"})),
    quillet::testing_support::kernel_and_named_by<&Case::why>);

// Bytes that are not UTF-8 at all, which only an unvalidated Arrow buffer can hold: refused in
// either part, even where any well-formed non-ASCII character would pass.
INSTANTIATE_TEST_SUITE_P(
    IllFormedUtf8, FastIsValidTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            Case{"jos\xC3@ab.cd", true, false, "local part: two-byte form cut short by '@'"},
            Case{"jo\xE2\x82s@ab.cd", true, false, "local part: three-byte form cut short"},
            Case{"jo\xC0\xAFs@ab.cd", true, false, "local part: overlong '/'"},
            Case{"jo\xE0\x9F\xBFs@ab.cd", true, false, "local part: overlong three-byte form"},
            Case{"jo\xED\xA0\x80s@ab.cd", true, false, "local part: surrogate U+D800"},
            Case{"jo\xF4\x90\x80\x80s@ab.cd", true, false, "local part: above U+10FFFF"},
            Case{"jo\x80s@ab.cd", true, false, "local part: stray continuation byte"},
            Case{"jo\xFFs@ab.cd", true, false, "local part: byte FF"},
            Case{"jos@b\xC3.cd", true, false, "domain: two-byte form cut short by '.'"},
            Case{"jos@b\xC0\xAFg.cd", true, false, "domain: overlong '/'"},
            Case{"jos@b\xED\xA0\x80g.cd", true, false, "domain: surrogate U+D800"},
            Case{"jos@b\xF4\x90\x80\x80g.cd", true, false, "domain: above U+10FFFF"},
            Case{"jos@b\x80g.cd", true, false, "domain: stray continuation byte"},
            Case{"jo\xF0\x9F\x98\x80s@ab.cd", true, true,
                 "a well-formed four-byte form in the same place passes"})),
    quillet::testing_support::kernel_and_named_by<&Case::why>);

// Whitespace of the Unicode White_Space property is trimmed in tier 3, but the pre-checks of
// tier 2 counted it.
INSTANTIATE_TEST_SUITE_P(
    Trimming, FastIsValidTable,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            Case{kIdeoSpace + "jos" + kE + "@ab.cd", true, true, "U+3000 before"},
            Case{"jos" + kE + "@ab.cd" + kIdeoSpace, true, true, "U+3000 after"},
            Case{kNbsp + "jos" + kE + "@ab.cd" + kNbsp, true, true, "U+00A0 on both sides"},
            Case{" \t" + kE + "@ab.cd\n ", true, true, "ASCII whitespace around non-ASCII"},
            Case{kIdeoSpace + repeat(60, 'a') + kE + "@ab.cd", true, false,
                 "trimmed local part is 62 bytes, untrimmed 65"},
            Case{kE + "@a.b" + kIdeoSpace, true, true, "trailing U+3000 cut from the domain"},
            Case{kIdeoSpace + "@ab.cd", true, false, "nothing before '@' once trimmed"})),
    quillet::testing_support::kernel_and_named_by<&Case::why>);

class FastIsValidProperty : public quillet::testing_support::EachKernel {};

TEST_P(FastIsValidProperty, AgreesWithTheTiersInOrder) {
    // Around the 32-byte and 254-byte boundaries, with control, high and tail bytes, so that
    // every tier and every way between them is taken.
    std::mt19937 random(5);
    const std::string_view fillers[] = {"abc. -"sv, "ab\x01\x7f"sv, "ab\xc3\xa9 "sv};
    const std::size_t lengths[] = {0, 3, 20, 31, 32, 33, 39, 40, 64, 200, 253, 254, 255, 256, 300};
    for (int round = 0; round < 30000; ++round) {
        const std::string_view filler = fillers[round % 3];
        std::string text(lengths[random() % std::size(lengths)], ' ');
        for (char& c : text) c = filler[random() % filler.size()];
        for (unsigned marks = random() % 5; marks > 0 && !text.empty(); --marks) {
            text[random() % text.size()] = marks <= 2 ? '@' : '.';
        }
        const bool allow = round % 2 == 0;
        ASSERT_EQ(
            quillet::fast_is_valid(text, allow),
            quillet::reference::fast_is_valid(text, allow, quillet::ascii_prescan,
                                              quillet::long_ascii_check, quillet::unicode_check))
            << text;
    }
}

TEST(UnicodeCheck, LocalPartBytes) {
    // Every ASCII byte between a non-ASCII letter and 'x'; exactly the 82 bytes of the local
    // set pass ('.' once, between two other bytes).
    const std::string_view allowed =
        "!#$%&'*+-./0123456789=?ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz{|}~";
    ASSERT_EQ(allowed.size(), 82U);
    for (int b = 0; b < 0x80; ++b) {
        const std::string text = kE + static_cast<char>(b) + "x@ab.cd";
        const bool expected = allowed.find(static_cast<char>(b)) != std::string_view::npos;
        EXPECT_EQ(unicode_check(text, true), expected) << "byte " << b;
    }
}

TEST(UnicodeCheck, LabelBytes) {
    // Every ASCII byte inside an ASCII label; '.' only splits the label in two.
    const std::string_view allowed =
        "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int b = 0; b < 0x80; ++b) {
        const std::string text = kE + "@a" + static_cast<char>(b) + "a.cd";
        const bool expected = allowed.find(static_cast<char>(b)) != std::string_view::npos;
        EXPECT_EQ(unicode_check(text, true), expected) << "byte " << b;
    }
}

TEST(UnicodeCheck, NonAsciiDomainFollowsTheDomainCheck) {
    // Past the local-part and shape rules, a non-ASCII domain is judged by the domain check
    // alone, whatever the flag (the local parts here are ASCII).
    const std::string_view domains[] = {
        "m\xc3\xbcnchen.de"sv,
        "\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"sv,
        "b\xc3\xbc"
        "cher.example"sv,
        "\xc3\xa9xample..com"sv,
        "-\xc3\xa9xample.com"sv,
        "\xc3\xa9xample-.com"sv,
        "ex_\xc3\xa9.com"sv,
        "\xc3\xa9.123"sv,
        "\xe2\x98\x83.net"sv,
        "\xc3\xa9xample.com."sv,
        "xn--\xc3\xa9.com"sv,
        "\xd9\x85\xd8\xab\xd8\xa7\xd9\x84.\xd8\xa5\xd8\xae\xd8\xaa\xd8\xa8\xd8\xa7\xd8\xb1"sv,
    };
    for (const std::string_view domain : domains) {
        const bool expected = std::holds_alternative<std::string>(quillet::validate_domain(domain));
        for (const bool flag : {true, false}) {
            const std::string text = "user@" + std::string(domain);
            EXPECT_EQ(unicode_check(text, flag), expected) << text;
            EXPECT_EQ(fast_is_valid(text, flag), expected) << text;
        }
    }
}

TEST(UnicodeCheck, AgreesWithTheStepsAsTheyRead) {
    // Pieces that sit on the edges of the rules: dots, hyphens and '@' anywhere, non-ASCII
    // letters in either part, whitespace to trim, bytes outside both sets, a second '@' in an
    // ASCII or a non-ASCII label, labels of mapped characters (fullwidth letters, ideographic
    // full stop), "xn--" labels, and runs long enough to pass the size limits.
    const std::string_view pieces[] = {
        "a"sv,
        "b"sv,
        "7"sv,
        "bcher-kva"sv,
        "aaaaaaaaaaaaaaaa"sv,
        "\xc3\xa9"sv,
        "\xc3\xbc"sv,
        "\xe4\xbe\x8b"sv,
        "\xef\xbd\x81"sv,
        "\xd7\xa9"sv,
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"sv,
        "."sv,
        "-"sv,
        "@"sv,
        "_"sv,
        " "sv,
        "xn--"sv,
        "\xe3\x80\x80"sv,
        "\xe3\x80\x82"sv,
        "\xc2\xa0"sv};
    std::mt19937 random(46);
    // The first eleven pieces never break a rule by themselves: the shape is built of those
    // more often than not.
    const auto piece = [&] { return pieces[random() % std::size(pieces)]; };
    const auto fitting = [&] { return random() % 2 == 0 ? piece() : pieces[random() % 11]; };
    for (int round = 0; round < 40000; ++round) {
        // Mostly the shape of an address, a local part, '@' and dotted labels, then a few
        // pieces put anywhere to break it.
        std::vector<std::string_view> parts;
        for (unsigned n = 1 + random() % 3; n > 0; --n) parts.push_back(fitting());
        parts.push_back("@");
        for (unsigned labels = 1 + random() % 4; labels > 0; --labels) {
            for (unsigned n = 1 + random() % 3; n > 0; --n) parts.push_back(fitting());
            if (labels > 1) parts.push_back(".");
        }
        for (unsigned n = random() % 3; n > 0; --n) {
            parts.insert(parts.begin() + random() % (parts.size() + 1), piece());
        }
        std::string text;
        for (const std::string_view part : parts) text += part;
        const bool allow = round % 2 == 0;
        ASSERT_EQ(unicode_check(text, allow), quillet::reference::unicode_check(text, allow))
            << "\"" << text << "\" allow_smtputf8=" << allow;
    }
}

TEST(UnicodeCheck, NothingLeftAfterTrimming) {
    EXPECT_FALSE(unicode_check("", true));
    EXPECT_FALSE(unicode_check(kIdeoSpace + kNbsp + " ", true));
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastIsValidProperty, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

}  // namespace
