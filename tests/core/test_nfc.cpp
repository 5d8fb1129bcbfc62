/*
 * Tests NFC normalization and its quick check, on UTF-32 text and through the UTF-8 forms.
 * Generated vectors give broad coverage, a sweep over the remaining code points shows that they
 * stay as they are, and a hand-written table isolates single rules of decomposition, reordering,
 * composition and blocking. A last test stacks many marks on one letter. The helpers nfc, utf8 and
 * hex turn the in-place and appending calls into values that can be compared and printed.
 */
#include "unicode/nfc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>

#include "case_name.h"
#include "data/nfc_vectors.h"
#include "unicode/utf8.h"

namespace {

using quillet::testing_data::kNfcVectors;
using quillet::unicode::append_nfc_utf8;
using quillet::unicode::is_nfc_quick;
using quillet::unicode::is_nfc_quick_utf8;
using quillet::unicode::normalize_nfc;

// normalize_nfc rewrites its argument in place, so the view is copied first and the caller's input
// stays available for comparison and messages.
std::u32string nfc(std::u32string_view text) {
    std::u32string out(text);
    normalize_nfc(out);
    return out;
}

std::string hex(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) {
        // Twelve bytes hold the longest output for any 32-bit value: "U+", eight hex digits, a
        // space and the terminating NUL.
        char buffer[12];
        std::snprintf(buffer, sizeof buffer, "U+%04X ", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

// The generated vectors hold unicodedata2's NFC of every code point that NFC changes, of
// every canonical decomposition with its marks in every order, and of every composite followed
// by a mark that sorts before its own.
TEST(NfcAgainstUnicodedata2, GeneratedVectors) {
    for (const auto& vector : kNfcVectors) {
        EXPECT_EQ(nfc(vector.input), vector.nfc) << hex(vector.input);
        // The quick check may say "maybe", never "yes" for a text that NFC changes.
        if (vector.input != vector.nfc) {
            EXPECT_FALSE(is_nfc_quick(vector.input)) << hex(vector.input);
        }
        // Normalizing must be idempotent: text already in NFC comes back unchanged.
        EXPECT_EQ(nfc(vector.nfc), vector.nfc) << "NFC of NFC: " << hex(vector.nfc);
    }
}

std::string utf8(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) quillet::unicode::append_utf8(c, out);
    return out;
}

// The same vectors through the UTF-8 forms, which decode as they go.
TEST(NfcAgainstUnicodedata2, GeneratedVectorsAsUtf8) {
    for (const auto& vector : kNfcVectors) {
        // Declared inside the loop because append_nfc_utf8 adds to the string; text left from an
        // earlier vector would spoil the comparison.
        std::string out;
        ASSERT_TRUE(append_nfc_utf8(utf8(vector.input), out)) << hex(vector.input);
        EXPECT_EQ(out, utf8(vector.nfc)) << hex(vector.input);
        if (vector.input != vector.nfc) {
            EXPECT_FALSE(is_nfc_quick_utf8(utf8(vector.input))) << hex(vector.input);
        }
    }
}

TEST(NfcAgainstUnicodedata2, EveryOtherCodePointAloneIsUnchanged) {
    std::unordered_set<char32_t> changed;
    for (const auto& vector : kNfcVectors) {
        // Only one-character inputs count here. A longer vector that changes says nothing about
        // its characters taken alone.
        if (vector.input.size() == 1 && vector.input != vector.nfc) changed.insert(vector.input[0]);
    }
    ASSERT_FALSE(changed.empty());
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates, U+D800 to U+DFFF, are not characters and are skipped, as are the code points
        // that the vectors already cover.
        if ((c >= 0xD800 && c < 0xE000) || changed.count(c) != 0) continue;
        const std::u32string alone(1, c);
        // ASSERT stops at the first mismatch; the loop covers over a million code points, and a
        // general fault would otherwise flood the log.
        ASSERT_EQ(nfc(alone), alone) << hex(alone);
    }
}

struct NfcCase {
    std::u32string_view input;
    std::u32string_view nfc;
    // False covers both "no" and "maybe", so it does not imply that input and nfc differ: U+0301
    // before "e" stays unchanged yet has false here.
    bool quick_yes;
    const char* why;
};

class NfcTable : public testing::TestWithParam<NfcCase> {};

TEST_P(NfcTable, NormalizeAndQuickCheck) {
    const NfcCase& c = GetParam();
    EXPECT_EQ(nfc(c.input), c.nfc) << c.why;
    // Stricter than the vector tests, which only forbid a "yes" for text that changes: here the
    // exact answer is fixed, including "yes" where it is due.
    EXPECT_EQ(is_nfc_quick(c.input), c.quick_yes) << c.why;
}

// To trace a row, decompose, sort marks by class, then compose. U+0129 U+0323 becomes i, U+0303
// (class 230), U+0323 (class 220); sorting puts U+0323 first, it composes with i to U+1ECB, and
// U+0303 stays because that pair has no composite.
INSTANTIATE_TEST_SUITE_P(
    Rules, NfcTable,
    testing::Values(
        NfcCase{U"", U"", true, "empty text"}, NfcCase{U"plain", U"plain", true, "ASCII"},
        NfcCase{U"\u00E9t\u00E9", U"\u00E9t\u00E9", true, "precomposed Latin-1"},
        NfcCase{U"e\u0301", U"\u00E9", false, "acute composes: quick check says maybe"},
        NfcCase{U"\u0301e", U"\u0301e", false, "a leading mark has nothing to compose with"},
        NfcCase{U"a\u0323\u0302", U"\u1EAD", false, "two marks compose in turn"},
        NfcCase{U"a\u0302\u0323", U"\u1EAD", false, "marks out of order are reordered first"},
        NfcCase{U"\u1EA1\u0302", U"\u1EAD", false, "a composite takes a further mark"},
        NfcCase{U"a\u0328\u0301", U"\u0105\u0301", false, "no composite for the second mark"},
        NfcCase{U"e\u0301\u0301", U"\u00E9\u0301", false,
                "a mark of the same class after a kept one is blocked"},
        NfcCase{U"a\u05B0\u0301", U"\u00E1\u05B0", false, "a lower class between does not block"},
        NfcCase{U"\u0129\u0323", U"\u1ECB\u0303", false,
                "a Latin-1 composite comes apart for a mark of lower class"},
        NfcCase{U"\u00E9\u0301", U"\u00E9\u0301", false, "a mark of the same class stays after"},
        NfcCase{U"\u0B47\u0B3E", U"\u0B4B", false, "two starters compose"},
        NfcCase{U"\u0B47\u0301\u0B3E", U"\u0B47\u0301\u0B3E", false,
                "a starter after a mark is blocked"},
        NfcCase{U"\u0958", U"\u0915\u093C", false, "composition exclusion stays decomposed"},
        NfcCase{U"\u0915\u093C", U"\u0915\u093C", false, "and is not composed back"},
        NfcCase{U"\u212B", U"\u00C5", false, "singleton: Angstrom sign to A with ring"},
        NfcCase{U"\u0344", U"\u0308\u0301", false, "non-starter decomposition"},
        NfcCase{U"\u1100\u1161", U"\uAC00", false, "Hangul L + V"},
        NfcCase{U"\u1100\u1161\u11A8", U"\uAC01", false, "Hangul L + V + T"},
        NfcCase{U"\uAC00\u11A8", U"\uAC01", false, "Hangul LV syllable + T"},
        NfcCase{U"\uAC01\u11A8", U"\uAC01\u11A8", false, "an LVT syllable takes no more T"},
        NfcCase{U"\uAC00\u11A7", U"\uAC00\u11A7", true, "U+11A7 is below the T range"},
        NfcCase{U"\u0DD9\u0DCF\u0DCA", U"\u0DDD", false,
                "three-part composition through a two-starter one"},
        NfcCase{U"\uAC00\u0301\u11A8", U"\uAC00\u0301\u11A8", false,
                "a mark between syllable and T blocks it"},
        NfcCase{U"\U0001D15E", U"\U0001D157\U0001D165", false,
                "musical note: excluded, outside the BMP"},
        NfcCase{U"\U000110AB", U"\U000110AB", true, "Kaithi composite outside the BMP"},
        NfcCase{U"\U00011099\U000110BA", U"\U0001109A", false,
                "Kaithi pair composes outside the BMP"}),
    quillet::testing_support::named_by<&NfcCase::why>);

// Stacked marks past the length that insertion sort handles: the stable sort must give the
// same canonical order (all class 220 before all class 230, each in input order).
TEST(NfcLongMarkRun, SortedStablyThenComposed) {
    std::u32string input = U"a";
    std::u32string expected = U"\u00E1";
    // Alternating classes 230 and 220 force real reordering across the whole run of 60 marks.
    for (int i = 0; i < 20; ++i) input += U"\u0301\u0316";
    for (int i = 0; i < 20; ++i) input += U"\u0300";
    for (int i = 0; i < 20; ++i) expected += U"\u0316";
    // One U+0301 fewer than the input has: the first composes with "a" into U+00E1, since the
    // class 220 marks before it do not block it. The second finds no composite and stays, blocking
    // the later marks of class 230. An unstable sort could bring U+0300 forward and give U+00E0
    // instead.
    for (int i = 0; i < 19; ++i) expected += U"\u0301";
    for (int i = 0; i < 20; ++i) expected += U"\u0300";
    EXPECT_EQ(nfc(input), expected);
    std::string out;
    ASSERT_TRUE(append_nfc_utf8(utf8(input), out));
    EXPECT_EQ(out, utf8(expected));
}

}  // namespace
