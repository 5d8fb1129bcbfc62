/*
 * Checks the Unicode property lookups in two ways. Two tables of chosen code points pin the IDNA
 * mapping and the character classes to literal values. A final sweep then takes the IDNA row of
 * each code point, rebuilds the text that row outputs and recomputes its combining classes and
 * flags with the same class lookups. The sweep therefore shows that the rows and the lookups agree
 * with each other, while only the tables compare them with fixed values.
 */
#include "unicode/properties.h"

#include <gtest/gtest.h>
#include "case_name.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace quillet::unicode;
using namespace std::string_view_literals;

struct IdnaRowCase {
    // Held as a raw char32_t so that rows can also ask about surrogates and values above 0x10FFFF.
    char32_t code_point;
    IdnaStatus status;
    // Empty for more than one status: 'a' is valid, 0xAD ignored and 0x80 disallowed, all without
    // a replacement. The status has to be read first to know what an empty one means.
    std::u32string_view replacement;
    const char* why;
};

class IdnaMappingTable : public testing::TestWithParam<IdnaRowCase> {};

TEST_P(IdnaMappingTable, StatusAndReplacement) {
    const IdnaRowCase& c = GetParam();
    const IdnaMapping got = idna_mapping(c.code_point);
    EXPECT_EQ(got.status, c.status) << c.why;
    EXPECT_EQ(got.replacement, c.replacement) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Uts46, IdnaMappingTable,
    testing::Values(
        IdnaRowCase{U'a', IdnaStatus::valid, U""sv, "lower-case ASCII letter"},
        IdnaRowCase{U'A', IdnaStatus::mapped, U"a"sv, "upper case maps to lower"},
        IdnaRowCase{U'_', IdnaStatus::valid, U""sv, "no STD3 rules: underscore is valid"},
        IdnaRowCase{0x00, IdnaStatus::valid, U""sv, "no STD3 rules: first row of the table"},
        IdnaRowCase{0x80, IdnaStatus::disallowed, U""sv, "C1 control"},
        IdnaRowCase{0xAD, IdnaStatus::ignored, U""sv, "soft hyphen is dropped"},
        IdnaRowCase{0xDF, IdnaStatus::deviation, U"ss"sv, "sharp s keeps its replacement"},
        IdnaRowCase{0x200C, IdnaStatus::deviation, U""sv, "ZWNJ: deviation to nothing"},
        IdnaRowCase{0x3002, IdnaStatus::mapped, U"."sv, "ideographic full stop"},
        IdnaRowCase{0xFB03, IdnaStatus::mapped, U"ffi"sv, "ligature to three letters"},
        IdnaRowCase{0x2F868, IdnaStatus::mapped, U"\u36FC"sv, "last plane: CJK compatibility"},
        IdnaRowCase{0xD800, IdnaStatus::disallowed, U""sv, "surrogate"},
        IdnaRowCase{0x10FFFF, IdnaStatus::disallowed, U""sv, "last code point"},
        IdnaRowCase{0x110000, IdnaStatus::disallowed, U""sv, "past the code space"},
        IdnaRowCase{0xFFFFFFFF, IdnaStatus::disallowed, U""sv, "largest char32_t"}),
    quillet::testing_support::named_by<&IdnaRowCase::why>);

struct CharClassCase {
    char32_t code_point;
    BidiClass bidi;
    JoiningType joining;
    // Zero does not rule out a mark: 0x0903 and 0x20DD have class 0 and are marks, which is why
    // the mark flag is a column of its own.
    std::uint8_t combining;
    bool mark;
    NfcQuickCheck quick_check;
    const char* why;
};

class CharClassTable : public testing::TestWithParam<CharClassCase> {};

// The five lookups are checked with EXPECT, so one run of a row reports each property that is
// wrong, not just the first.
TEST_P(CharClassTable, Properties) {
    const CharClassCase& c = GetParam();
    EXPECT_EQ(bidi_class(c.code_point), c.bidi) << c.why;
    EXPECT_EQ(joining_type(c.code_point), c.joining) << c.why;
    EXPECT_EQ(combining_class(c.code_point), c.combining) << c.why;
    EXPECT_EQ(is_mark(c.code_point), c.mark) << c.why;
    EXPECT_EQ(nfc_quick_check(c.code_point), c.quick_check) << c.why;
}

constexpr auto Y = NfcQuickCheck::yes, M = NfcQuickCheck::maybe, N = NfcQuickCheck::no;
// In the rows below, a bare U is this constant, while the U in U'a' is the char32_t literal
// prefix.
constexpr auto U = JoiningType::non_joining;

INSTANTIATE_TEST_SUITE_P(
    UnicodeData, CharClassTable,
    testing::Values(
        CharClassCase{U'a', BidiClass::L, U, 0, false, Y, "ASCII letter"},
        CharClassCase{U'1', BidiClass::EN, U, 0, false, Y, "European digit"},
        CharClassCase{0x05D0, BidiClass::R, U, 0, false, Y, "Hebrew alef"},
        CharClassCase{0x0628, BidiClass::AL, JoiningType::dual, 0, false, Y, "Arabic beh"},
        CharClassCase{0x0627, BidiClass::AL, JoiningType::right, 0, false, Y, "Arabic alef"},
        CharClassCase{0x0661, BidiClass::AN, U, 0, false, Y, "Arabic-Indic digit"},
        CharClassCase{0x200D, BidiClass::BN, JoiningType::join_causing, 0, false, Y, "ZWJ"},
        CharClassCase{0x064B, BidiClass::NSM, JoiningType::transparent, 27, true, Y,
                      "Arabic fathatan: transparent mark"},
        CharClassCase{0x0301, BidiClass::NSM, JoiningType::transparent, 230, true, M,
                      "combining acute composes with what precedes"},
        CharClassCase{0x094D, BidiClass::NSM, JoiningType::transparent, 9, true, Y,
                      "Devanagari virama"},
        CharClassCase{0x0903, BidiClass::L, U, 0, true, Y, "spacing mark Mc"},
        CharClassCase{0x20DD, BidiClass::NSM, JoiningType::transparent, 0, true, Y,
                      "enclosing mark Me"},
        CharClassCase{0x0340, BidiClass::NSM, JoiningType::transparent, 230, true, N,
                      "singleton decomposition: never in NFC"},
        CharClassCase{0x0958, BidiClass::L, U, 0, false, N, "composition exclusion"},
        CharClassCase{0x1161, BidiClass::L, U, 0, false, M, "Hangul vowel jamo"},
        CharClassCase{0xAC00, BidiClass::L, U, 0, false, Y, "Hangul syllable"},
        CharClassCase{0x202E, BidiClass::RLO, JoiningType::transparent, 0, false, Y,
                      "right-to-left override: format characters are transparent"},
        CharClassCase{0x2069, BidiClass::PDI, U, 0, false, Y, "pop directional isolate"},
        CharClassCase{0x110000, BidiClass::L, U, 0, false, Y, "past the code space"}),
    quillet::testing_support::named_by<&CharClassCase::why>);

// The facts a mapping row carries about its output, worked out again from the class records
// of the code points it puts into the mapped name, one by one.
struct OutputFacts {
    // Class 0 stands both for an output that begins with a starter and for no output at all.
    std::uint8_t first_combining_class = 0;
    std::uint8_t last_combining_class = 0;
    std::uint8_t flags = 0;

    bool operator==(const OutputFacts&) const = default;
};

OutputFacts facts_of(std::u32string_view output) {
    OutputFacts facts;
    // An empty output leaves all three facts zero, without even the quick flag that the loop would
    // grant it. Returning here also keeps front() and back() off an empty view, where they are
    // undefined.
    if (output.empty()) return facts;
    facts.first_combining_class = combining_class(output.front());
    facts.last_combining_class = combining_class(output.back());
    bool quick = true;
    for (std::size_t k = 0; k < output.size(); ++k) {
        const char32_t c = output[k];
        const std::uint8_t current = combining_class(c);
        // Stays true only while each code point answers yes and no nonzero class follows a higher
        // one. For example 0x094D then 0x064B gives 9 <= 27 and passes, while the reverse order
        // gives 27 <= 9 and fails. A class of 0 restarts the ordering, and k == 0 is tested before
        // output[k - 1] is read.
        quick = quick && nfc_quick_check(c) == NfcQuickCheck::yes &&
                (k == 0 || current == 0 || combining_class(output[k - 1]) <= current);
        const BidiClass bidi = bidi_class(c);
        // One such code point anywhere in the output is enough. The loop runs on after quick turns
        // false because this flag and the joiner flag still depend on the rest.
        if (bidi == BidiClass::R || bidi == BidiClass::AL || bidi == BidiClass::AN) {
            facts.flags |= quillet::unicode::generated::kOutputRightToLeft;
        }
        if (c == 0x200C || c == 0x200D) facts.flags |= quillet::unicode::generated::kOutputJoiner;
    }
    if (quick) facts.flags |= quillet::unicode::generated::kOutputNfcQuick;
    return facts;
}

TEST(IdnaRowOutputFacts, AgreeWithTheClassesOfEveryCodePointOutput) {
    // The bound is inclusive, so the sweep also covers the surrogates and 0x110000, the first
    // value past the code space.
    for (char32_t c = 0; c <= 0x110000; ++c) {
        const quillet::unicode::generated::IdnaRow& row = idna_row(c);
        std::u32string output;
        switch (static_cast<IdnaStatus>(row.status)) {
            case IdnaStatus::valid:
            // A deviation counts as output of the code point itself, not of its replacement: the
            // row of 0xDF must carry the facts of U+00DF, not those of "ss".
            case IdnaStatus::deviation: output = std::u32string(1, c); break;
            case IdnaStatus::mapped: output = idna_replacement(row); break;
            case IdnaStatus::ignored:
            // Ignored and disallowed rows put nothing into the name, so their stored facts must
            // all be zero.
            case IdnaStatus::disallowed: break;
        }
        const OutputFacts expected = facts_of(output);
        // The values are matched by position and share one type, so swapping the two classes would
        // still compile; keep them in the order OutputFacts declares.
        const OutputFacts got{row.output_first_combining_class, row.output_last_combining_class,
                              row.output_flags};
        // ASSERT stops at the first mismatch, as one wrong rule could otherwise print a failure
        // for a great many code points. The cast makes the stream print a number, since C++20
        // deletes the char32_t overload.
        ASSERT_TRUE(got == expected) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

}  // namespace
