/*
 * Checks the two facts that bidi_label_facts reports about one label: whether it holds
 * right-to-left characters, and whether it satisfies the Bidi rule of RFC 5893. A single
 * parameterized test compares both with a table row. The number that opens many of the row texts
 * is the condition of the rule which that row exercises.
 */
#include "unicode/bidi_rule.h"

#include <gtest/gtest.h>
#include "case_name.h"

#include <string_view>

namespace {

// The two answers are independent, so both are expected separately: "1abc" has nothing
// right-to-left and still breaks the rule, while two Hebrew letters are right-to-left and satisfy
// it. An Arabic digit alone also counts as right-to-left.
struct BidiCase {
    std::u32string_view label;
    bool has_right_to_left;
    bool satisfies_rule;
    const char* why;
};

class BidiRule : public testing::TestWithParam<BidiCase> {};

// Both checks are non-fatal, so a row that gets both facts wrong reports both.
TEST_P(BidiRule, Facts) {
    const BidiCase& c = GetParam();
    const quillet::unicode::BidiLabelFacts facts = quillet::unicode::bidi_label_facts(c.label);
    EXPECT_EQ(facts.has_right_to_left, c.has_right_to_left) << c.why;
    EXPECT_EQ(facts.satisfies_rule, c.satisfies_rule) << c.why;
}

// Hebrew alef U+05D0 is R, Arabic alef U+0627 is AL, U+0660 is an Arabic digit (AN), U+0300
// and U+0591 are NSM.
INSTANTIATE_TEST_SUITE_P(
    Rfc5893, BidiRule,
    testing::Values(
        BidiCase{U"", false, true, "an empty label"},
        BidiCase{U"abc", false, true, "plain left-to-right"},
        BidiCase{U"a1", false, true, "6: a left-to-right label may end with a digit"},
        BidiCase{U"a\u0300", false, true, "6: marks after the last letter are skipped"},
        BidiCase{U"1abc", false, false, "1: a digit cannot open a label"},
        BidiCase{U"a-", false, false, "6: a left-to-right label ending with a hyphen"},
        BidiCase{U"a\u05d0", true, false, "5: right-to-left letter in a left-to-right label"},
        BidiCase{U"a\u0660", true, false, "5: Arabic digit in a left-to-right label"},
        BidiCase{U"\u05d0\u05d1", true, true, "plain right-to-left (R)"},
        BidiCase{U"\u0627\u0644", true, true, "plain right-to-left (AL)"},
        BidiCase{U"\u05d01", true, true, "3: a right-to-left label may end with a digit"},
        BidiCase{U"\u05d0\u0660", true, true, "3: or with an Arabic digit"},
        BidiCase{U"\u05d0\u0591", true, true, "3: marks after the last letter are skipped"},
        BidiCase{U"\u05d0a", true, false, "2: left-to-right letter in a right-to-left label"},
        BidiCase{U"\u05d0-", true, false, "3: a right-to-left label ending with a hyphen"},
        BidiCase{U"\u05d01\u0660", true, false, "4: European and Arabic digits mixed"},
        BidiCase{U"\u0660", true, false, "1: an Arabic digit cannot open a label"}),
    quillet::testing_support::named_by<&BidiCase::why>);

}  // namespace
