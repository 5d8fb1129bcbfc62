/*
 * Checks satisfies_joiner_rules against a table of labels, each with the verdict it must get. The
 * rows pin down two rules. U+200D passes only directly after a virama, so even one mark in between
 * refuses it. U+200C passes after a virama too, or between letters that join towards each other
 * across it, with transparent marks on either side skipped.
 */
#include "unicode/joiner_rule.h"

#include <gtest/gtest.h>
#include "case_name.h"

#include <string_view>

namespace {

struct JoinerCase {
    // Views a string literal, which outlives the test run, so copying a case copies no text.
    std::u32string_view label;
    bool allowed;
    const char* why;
};

class JoinerRules : public testing::TestWithParam<JoinerCase> {};

TEST_P(JoinerRules, Verdict) {
    const JoinerCase& c = GetParam();
    // The reason is streamed because a label of invisible characters would tell little in a
    // failure message.
    EXPECT_EQ(quillet::unicode::satisfies_joiner_rules(c.label), c.allowed) << c.why;
}

// U+0915 and U+0937 are Devanagari letters, U+094D the Devanagari virama; Arabic beh U+0628
// joins on both sides (D), alef U+0627 only to the right (R); U+064B is transparent (T).
INSTANTIATE_TEST_SUITE_P(
    Rfc5892AppendixA, JoinerRules,
    testing::Values(
        JoinerCase{U"ab", true, "no joiner at all"},
        JoinerCase{U"\u0915\u094d\u200d\u0937", true, "joiner after a virama"},
        JoinerCase{U"a\u200db", false, "joiner after a letter"},
        JoinerCase{U"\u200da", false, "joiner opening the label"},
        JoinerCase{U"\u0915\u094d\u0301\u200d", false, "a mark between virama and joiner"},
        JoinerCase{U"\u0915\u094d\u200c\u0937", true, "non-joiner after a virama"},
        JoinerCase{U"\u0628\u200c\u0628", true, "non-joiner between two dual-joining letters"},
        JoinerCase{U"\u0628\u200c\u0627", true, "dual-joining before, right-joining after"},
        JoinerCase{U"\u0628\u064b\u200c\u064b\u0628", true, "transparent marks are skipped"},
        JoinerCase{U"\u0627\u200c\u0628", false, "right-joining letter before the non-joiner"},
        JoinerCase{U"\u0628\u200c", false, "nothing after the non-joiner"},
        JoinerCase{U"\u0628\u200ca", false, "a non-joining letter after it"},
        JoinerCase{U"\u064b\u200c\u0628", false, "only transparent marks before it"},
        JoinerCase{U"\u200c\u0628", false, "non-joiner opening the label"}),
    quillet::testing_support::named_by<&JoinerCase::why>);

}  // namespace
