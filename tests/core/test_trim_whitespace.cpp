/*
 * Checks whitespace trimming and the all-ASCII test against answers worked out in the tests
 * themselves. A table pins chosen texts, then an exhaustive loop encodes every code point outside
 * the surrogates, sets it on both sides of a letter and compares the trim with a local whitespace
 * list. A second loop holds the code-unit trim to the answer of the UTF-8 trim, so it leans on the
 * first loop for what counts as whitespace. The rest puts telling bytes just outside a view and a
 * high byte at each position of short texts.
 */
#include "validator/trim_whitespace.h"

#include <gtest/gtest.h>
#include "case_name.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace {

using quillet::is_all_ascii;
using quillet::trim_whitespace;
using namespace std::string_view_literals;

// The lead byte carries the length mark and the top bits, each continuation six more bits: U+2003
// gives E2 80 83. Surrogates are not refused here, so callers must skip them.
std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The Unicode White_Space property, written out independently of the code under test.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool listed(char32_t cp) {
    for (char32_t w : kWhiteSpace) {
        if (w == cp) return true;
    }
    return false;
}

struct TrimCase {
    std::string_view text;
    std::string_view expected;
    // Printed on failure and also the source of the case's name, which googletest requires to be
    // unique within the suite.
    const char* why;
};

class TrimTable : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTable, Result) {
    const TrimCase& c = GetParam();
    const std::string_view got = trim_whitespace(c.text);
    EXPECT_EQ(got, c.expected) << c.why;
    // Always a view into the argument, never a copy.
    EXPECT_GE(got.data(), c.text.data()) << c.why;
    // Together with the check on the start, this holds an empty result to the argument's bounds
    // too, so " " must not give a view of some other empty string.
    EXPECT_LE(got.data() + got.size(), c.text.data() + c.text.size()) << c.why;
}

// A literal without the sv suffix is measured up to its first NUL, so the NUL case needs the
// suffix to keep its ends. The overlong rows carry the bits of a real space in too many bytes: E0
// 80 A0 would decode to 0x20 if the length were not checked. U+A000 is EA 80 80 and shares its
// last two bytes with U+2000, E2 80 80, so matching the tail alone would trim it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTable,
    testing::Values(
        TrimCase{"", "", "empty text"}, TrimCase{"x", "x", "one visible character"},
        TrimCase{" ", "", "one space"}, TrimCase{" a@b.c", "a@b.c", "leading space only"},
        TrimCase{"a@b.c\v", "a@b.c", "trailing vertical tab only"},
        TrimCase{"a@b.c\u2003", "a@b.c", "trailing em space after a visible ASCII start"},
        TrimCase{"\u2003a@b.c", "a@b.c", "leading em space before a visible ASCII end"},
        TrimCase{" \t\r\n", "", "ASCII whitespace only"},
        TrimCase{"\u3000\u00a0\u2029", "", "non-ASCII whitespace only"},
        TrimCase{"  a@b.c \n", "a@b.c", "ASCII spaces and a line break"},
        TrimCase{"\u00a0a@b.c\u00a0", "a@b.c", "no-break space, two bytes"},
        TrimCase{"\u3000\u2000a@b.c\u202f\u205f", "a@b.c", "three-byte spaces mixed"},
        TrimCase{"\u0085x\u1680", "x", "NEL and Ogham space mark"},
        TrimCase{" a b ", "a b", "inner whitespace stays"},
        TrimCase{"\ufeffa@b.c", "\ufeffa@b.c", "byte order mark is not whitespace"},
        TrimCase{"\u200ba\u200b", "\u200ba\u200b", "zero width space is not whitespace"},
        TrimCase{"\u180ex\u180e", "\u180ex\u180e", "Mongolian vowel separator lost the property"},
        TrimCase{"\x1cx\x1f", "\x1cx\x1f", "information separators are not White_Space"},
        TrimCase{"\u2000\u00e9", "\u00e9", "non-whitespace non-ASCII stops the trim"},
        TrimCase{"\u00e9x\u3000", "\u00e9x", "non-ASCII start, whitespace end"},
        TrimCase{"\u3000x\u4f8b", "x\u4f8b", "whitespace start, non-ASCII end"},
        TrimCase{"\u2001x\ua000", "x\ua000", "an end byte that whitespace ends in, no whitespace"},
        TrimCase{"\0 x \0"sv, "\0 x \0"sv, "NUL is an ordinary character"},
        TrimCase{" \xe2\x80", "\xe2\x80", "cut sequence at the end stops the trim"},
        TrimCase{"\x80\x80 ", "\x80\x80", "stray continuations stop the trim"},
        TrimCase{"\xe0\x80\xa0x", "\xe0\x80\xa0x", "overlong space in three bytes stops it"},
        TrimCase{"x\xf0\x80\x80\xa0", "x\xf0\x80\x80\xa0", "overlong space in four bytes"},
        TrimCase{"\xe0\x82\xa0x", "\xe0\x82\xa0x", "overlong no-break space"}),
    quillet::testing_support::named_by<&TrimCase::why>);

TEST(TrimWhitespace, EveryCodePointAgreesWithTheProperty) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates have no UTF-8 form, so there is no well-formed text to build from them.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string c = utf8(cp);
        const std::string text = c + "x" + c;
        // For a character outside the list the whole text must come back, both copies of it
        // included.
        const std::string_view expected = listed(cp) ? "x"sv : std::string_view(text);
        ASSERT_EQ(trim_whitespace(text), expected) << "U+" << std::hex << unsigned(cp);
    }
}

// The code-unit form trims exactly what the UTF-8 form trims, in each width a str could
// hold the code point in: whitespace around a letter, and whitespace alone.
template <class Unit>
void expect_units_trimmed(char32_t cp, bool white) {
    // The cast loses nothing as long as the caller picks only widths that can hold the code point.
    const Unit c = static_cast<Unit>(cp);
    const std::array<Unit, 3> around = {c, Unit{'x'}, c};
    const quillet::TrimmedRange got = quillet::trim_whitespace_units(std::span<const Unit>(around));
    // The range is half-open and counted in units: around the letter, whitespace leaves [1, 2) and
    // anything else the full [0, 3).
    ASSERT_EQ(got.begin, white ? 1u : 0u)
        << "U+" << std::hex << unsigned(cp) << ", " << sizeof(Unit);
    ASSERT_EQ(got.end, white ? 2u : 3u) << "U+" << std::hex << unsigned(cp) << ", " << sizeof(Unit);
    const std::array<Unit, 2> alone = {c, c};
    const quillet::TrimmedRange rest = quillet::trim_whitespace_units(std::span<const Unit>(alone));
    // Only the length is compared, so an empty range may lie anywhere in the input.
    ASSERT_EQ(rest.end - rest.begin, white ? 0u : 2u) << "U+" << std::hex << unsigned(cp);
}

TEST(TrimWhitespace, CodeUnitFormAgreesWithTheUtf8Form) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string c = utf8(cp);
        // The concatenated string lives until the end of this full expression, so the returned
        // view is still valid when it is compared.
        const bool white = trim_whitespace(c + "x" + c) == "x"sv;
        // Each code point is tried in every width that holds it: U+0085 in all three, U+2003 in
        // two, U+1F600 in the widest only.
        if (cp <= 0xFF) expect_units_trimmed<std::uint8_t>(cp, white);
        if (cp <= 0xFFFF) expect_units_trimmed<std::uint16_t>(cp, white);
        expect_units_trimmed<std::uint32_t>(cp, white);
        // A failed ASSERT in the helper returns from the helper alone; without this check the loop
        // would go on and could report a failure for each later code point.
        if (HasFatalFailure()) return;
    }
}

TEST(TrimWhitespace, NeverLooksOutsideTheView) {
    // Bytes just outside the view would complete a U+2000 EN QUAD on either side.
    const std::string buffer =
        "\xe2\x80\x80"
        "a"
        "\xe2\x80\x80";
    // Leaves 80 80 'a' E2 80: the missing lead byte lies just before the view and the missing last
    // continuation just after it.
    const std::string_view middle(buffer.data() + 1, buffer.size() - 2);
    EXPECT_EQ(trim_whitespace(middle), middle);
    const std::string_view head(buffer.data(), 2);
    EXPECT_EQ(trim_whitespace(head), head);
}

TEST(IsAllAscii, HighByteAtEveryPositionOfWordsAndTails) {
    // Sizes up to 24 cover zero to three whole eight-byte words, with each tail length from 0 to 7
    // after them.
    for (std::size_t size = 0; size <= 24; ++size) {
        std::string text(size, 'a');
        EXPECT_TRUE(is_all_ascii(text)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            // 0x80 and 0xFF are the ends of the non-ASCII range; 0x80 has the top bit alone set,
            // so a test of any other bit misses it.
            for (unsigned char high : {0x80, 0xC3, 0xFF}) {
                std::string changed = text;
                changed[at] = static_cast<char>(high);
                EXPECT_FALSE(is_all_ascii(changed)) << size << " at " << at;
            }
        }
    }
}

TEST(IsAllAscii, EveryByteBelow0x80IsAscii) {
    std::string all;
    for (int b = 0; b < 0x80; ++b) all += static_cast<char>(b);
    EXPECT_TRUE(is_all_ascii(all));
    EXPECT_TRUE(is_all_ascii(""));
    // A high byte just past the view is not part of the text.
    const std::string buffer = "abc\x80";
    EXPECT_TRUE(is_all_ascii(std::string_view(buffer.data(), 3)));
}

}  // namespace
