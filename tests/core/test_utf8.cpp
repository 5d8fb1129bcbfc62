/*
 * Checks UTF-8 decoding, validation and encoding at the edges of the format. Well-formed rows are
 * decoded, validated and encoded back to the same bytes, so an error in either direction shows.
 * Ill-formed rows must be refused by the decoder and the validator alike, first in place and then
 * with the text set against an unreadable page, where a read past the end faults. A last test sets
 * a valid text against that page, so that accepting is held to the same limit as refusing.
 */
#include "unicode/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "case_name.h"
#include "guard_page.h"

namespace {

using quillet::testing_support::GuardPage;
using quillet::unicode::append_utf8;
using quillet::unicode::decode_utf8;
using quillet::unicode::is_well_formed_utf8;
using namespace std::string_view_literals;

struct WellFormedCase {
    // Rows use sv literals so that the length comes from the literal and an embedded NUL does not
    // end the text.
    std::string_view bytes;
    std::u32string_view code_points;
    const char* why;
};

class Utf8WellFormed : public testing::TestWithParam<WellFormedCase> {};

TEST_P(Utf8WellFormed, DecodesAndEncodesBack) {
    const WellFormedCase& c = GetParam();
    std::u32string decoded;
    // Fatal, because the comparisons below mean nothing without a decoded text.
    ASSERT_TRUE(decode_utf8(c.bytes, decoded)) << c.why;
    EXPECT_TRUE(is_well_formed_utf8(c.bytes)) << c.why;
    EXPECT_EQ(decoded, c.code_points) << c.why;
    std::string encoded;
    // append_utf8 adds to the end of the string, so the forms build up in order and a wrong length
    // in one of them shifts all that follow.
    for (const char32_t cp : decoded) append_utf8(cp, encoded);
    EXPECT_EQ(encoded, c.bytes) << c.why;
}

// The rows sit on both sides of each change of length: U+07FF fills the eleven payload bits of DF
// BF, and U+0800 is the first to need three bytes. The surrogate gap is approached from both
// sides, by U+D7FF and U+E000.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, Utf8WellFormed,
    testing::Values(WellFormedCase{""sv, U""sv, "empty"},
                    WellFormedCase{"\0a"sv, U"\0a"sv, "NUL is a character like any other"},
                    WellFormedCase{"\x7F"sv, U"\x7F"sv, "last one-byte form"},
                    WellFormedCase{"\xC2\x80"sv, U"\x80"sv, "first two-byte form"},
                    WellFormedCase{"\xDF\xBF"sv, U"\u07FF"sv, "last two-byte form"},
                    WellFormedCase{"\xE0\xA0\x80"sv, U"\u0800"sv, "first three-byte form"},
                    WellFormedCase{"\xED\x9F\xBF"sv, U"\uD7FF"sv, "just below the surrogates"},
                    WellFormedCase{"\xEE\x80\x80"sv, U"\uE000"sv, "just above the surrogates"},
                    WellFormedCase{"\xEF\xBF\xBF"sv, U"\uFFFF"sv, "last three-byte form"},
                    WellFormedCase{"\xF0\x90\x80\x80"sv, U"\U00010000"sv, "first four-byte form"},
                    WellFormedCase{"\xF4\x8F\xBF\xBF"sv, U"\U0010FFFF"sv, "last code point"},
                    WellFormedCase{"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv,
                                   U"a\u00E9\u20AC\U0001F600"sv, "one of each length"}),
    quillet::testing_support::named_by<&WellFormedCase::why>);

struct IllFormedCase {
    std::string_view bytes;
    const char* why;
};

class Utf8IllFormed : public testing::TestWithParam<IllFormedCase> {};

TEST_P(Utf8IllFormed, Refused) {
    const IllFormedCase& c = GetParam();
    std::u32string decoded;
    EXPECT_FALSE(decode_utf8(c.bytes, decoded)) << c.why;
    EXPECT_FALSE(is_well_formed_utf8(c.bytes)) << c.why;
    // Placed against an unreadable page: refusing must not read past the end.
    GuardPage guard;
    ASSERT_TRUE(guard.ready());
    // Nothing is asserted about what a refused decode leaves in the output, so it is emptied
    // before being used again.
    decoded.clear();
    EXPECT_FALSE(decode_utf8(guard.place(c.bytes), decoded)) << c.why;
    EXPECT_FALSE(is_well_formed_utf8(guard.place(c.bytes))) << c.why;
}

// Some literals are split because a hex escape takes in every hex digit after it: "\xC3a" would be
// read as one escape, not as C3 and then 'a'. The overlong rows hold values that fit a shorter
// form, such as E0 9F BF, whose bits give U+07FF. F4 90 80 80 gives 0x110000, one past the last
// code point, though its lead byte is valid.
INSTANTIATE_TEST_SUITE_P(
    Refusals, Utf8IllFormed,
    testing::Values(IllFormedCase{"\x80"sv, "stray continuation byte"},
                    IllFormedCase{"a\xBF"sv, "stray continuation after ASCII"},
                    IllFormedCase{"\xC3"sv, "two-byte form cut short"},
                    IllFormedCase{"\xE2\x82"sv, "three-byte form cut short"},
                    IllFormedCase{"\xF0\x9F\x98"sv, "four-byte form cut short"},
                    IllFormedCase{"\xC3"
                                  "a"sv,
                                  "continuation replaced by ASCII"},
                    IllFormedCase{"\xE2\x82"
                                  "a"sv,
                                  "third byte not a continuation"},
                    IllFormedCase{"\xF0\x9F\x98"
                                  "a"sv,
                                  "fourth byte not a continuation"},
                    IllFormedCase{"\xC0\xAF"sv, "overlong two-byte '/'"},
                    IllFormedCase{"\xC1\xBF"sv, "overlong two-byte, C1 lead"},
                    IllFormedCase{"\xE0\x9F\xBF"sv, "overlong three-byte"},
                    IllFormedCase{"\xF0\x8F\xBF\xBF"sv, "overlong four-byte"},
                    IllFormedCase{"\xED\xA0\x80"sv, "high surrogate D800"},
                    IllFormedCase{"\xED\xBF\xBF"sv, "low surrogate DFFF"},
                    IllFormedCase{"\xF4\x90\x80\x80"sv, "U+110000"},
                    IllFormedCase{"\xF5\x80\x80\x80"sv, "lead byte F5"},
                    IllFormedCase{"\xFF"sv, "byte FF"}, IllFormedCase{"\xFE"sv, "byte FE"},
                    IllFormedCase{"ok\xF4"sv, "lead byte as the last byte"}),
    quillet::testing_support::named_by<&IllFormedCase::why>);

TEST(Utf8WellFormedAtPageEnd, LastSequenceEndsTheText) {
    GuardPage guard;
    ASSERT_TRUE(guard.ready());
    std::u32string decoded;
    // The four-byte sequence ends on the last readable byte, so a decoder that fetches ahead
    // faults here even though the text is valid.
    ASSERT_TRUE(decode_utf8(guard.place("x\xF4\x8F\xBF\xBF"sv), decoded));
    EXPECT_EQ(decoded, U"x\U0010FFFF"sv);
}

}  // namespace
