// The rules after the IDNA conversion, applied label by label as the conversion settles
// them (with the form written, and for the yes-or-no verdict without it), against the
// conversion written out in full and the rules applied to its text afterwards.
#include "domain/idna_name_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>

#include "case_name.h"
#include "code_unit_forms.h"
#include "domain/validate_domain.h"
#include "reference/domain_name.h"
#include "reference/idna.h"
#include "repeated_text.h"
#include "unicode/utf8.h"

namespace {

using quillet::testing_support::repeat;

bool is_ldh(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The rules on the written ASCII form, one by one, as plainly as they read.
bool reference_verdict(std::string_view name) {
    if (name.size() > 253) return false;
    const std::optional<std::string> ascii = quillet::idna_to_ascii(name);
    if (!ascii || ascii->size() > 253 || ascii->find('.') == std::string::npos) return false;
    if (ascii->find_first_not_of("0123456789.") == std::string::npos) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = ascii->find('.', start);
        const std::string_view label =
            std::string_view(*ascii).substr(start, dot == std::string::npos ? dot : dot - start);
        if (label.empty() || label.size() > 63) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (const char c : label) {
            if (!is_ldh(c)) return false;
        }
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

using quillet::Outcome;
using Kind = quillet::ValidationErrorKind;

// The name path's outcome the long way: the whole form written, then each rule in order.
Outcome<std::string> reference_outcome(std::string_view name) {
    if (name.size() > 253) return Kind::DomainTooLong;
    const std::optional<std::string> ascii = quillet::idna_to_ascii(name);
    if (!ascii) return Kind::InvalidDomain;
    if (ascii->size() > 253) return Kind::DomainTooLong;
    if (ascii->find('.') == std::string::npos) return Kind::InvalidDomain;
    if (quillet::is_dotted_number(*ascii)) return Kind::InvalidDomain;
    if (const std::optional<Kind> kind = quillet::check_labels(*ascii)) return *kind;
    return *ascii;
}

// The checked conversion takes names within the limit on the text as written.
Outcome<std::string> checked_outcome(std::string_view name) {
    if (name.size() > 253) return Kind::DomainTooLong;
    quillet::ConvertedName converted;
    if (const std::optional<Kind> kind = quillet::convert_and_check_name(name, converted)) {
        return *kind;
    }
    return std::string(converted.view());
}

std::string describe(const Outcome<std::string>& outcome) {
    if (const auto* kind = std::get_if<Kind>(&outcome)) {
        return "kind " + std::to_string(static_cast<int>(*kind));
    }
    return "\"" + std::get<std::string>(outcome) + "\"";
}

struct VerdictCase {
    std::string name;
    bool passes;
    std::string why;
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.why; }

class ConvertedNameVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(ConvertedNameVerdict, MatchesTheWrittenForm) {
    const VerdictCase& c = GetParam();
    ASSERT_EQ(reference_verdict(c.name), c.passes) << c.why << ": the row itself is wrong";
    EXPECT_EQ(quillet::converted_name_passes(c.name), c.passes) << c.why;
    EXPECT_EQ(quillet::is_valid_non_ascii_domain(c.name), c.passes) << c.why;
    // The name held by a str, read from its code units.
    if (const auto forms = quillet::testing_support::code_unit_forms(c.name)) {
        quillet::testing_support::for_each_form(*forms, [&](auto units, const char* width) {
            EXPECT_EQ(quillet::converted_name_passes(units), c.passes) << c.why << ", " << width;
        });
    }
}

const std::string kA55 = std::string(55, 'a');
const std::string kCjk9 = "\u4f8b\u5b50\u6d4b\u8bd5\u6c49\u5b57\u4e2d\u56fd\u7f51";

INSTANTIATE_TEST_SUITE_P(
    Boundaries, ConvertedNameVerdict,
    testing::Values(
        VerdictCase{"b\u00fccher.de", true, "one encoded label"},
        VerdictCase{"\u4f8b\u5b50.\u4e2d\u56fd", true, "every label encoded"},
        // Label sizes: these encoded labels are measured exactly, their bound being over 63.
        VerdictCase{kA55 + "\u00fc.de", true, "encoded label of exactly 63 bytes"},
        VerdictCase{kA55 + "a\u00fc.de", false, "encoded label of 64 bytes"},
        VerdictCase{kCjk9 + ".de", true, "bound above 63, exact size 32"},
        // Whole-name sizes: seventeen encoded labels are bounded at 257 bytes, measured at 240.
        VerdictCase{repeat("b\u00fccher.", 17) + "abcdefghijkl.de", true,
                    "253 bytes once converted; the bounds alone add up to more"},
        VerdictCase{repeat("b\u00fccher.", 17) + "abcdefghijklm.de", false,
                    "254 bytes once converted"},
        VerdictCase{repeat("b\u00fccher.", 18) + "de", false,
                    "254 bytes once converted, from encoded labels alone"},
        VerdictCase{repeat("\u00fc", 60) + ".de", false, "label of 120 bytes, 66 once encoded"},
        VerdictCase{repeat(repeat("\u00fc", 40) + ".", 3) + "de", true,
                    "245 bytes as written, 143 once encoded: labels over their bound measured"},
        // Whole-name rules.
        VerdictCase{"b\u00fccher", false, "no dot"},
        VerdictCase{"\u0661\u0662\u0663.\u0664", false,
                    "Arabic-Indic digits encode to letters, but the bidi rule fails a digit-only "
                    "right-to-left label that starts with a number"},
        VerdictCase{"\uff11\uff12.\uff13\uff14", false, "fullwidth digits map to a dotted number"},
        VerdictCase{"\uff11\uff12.\u00fc", true, "a mapped numeric label beside an encoded one"},
        // Labels that mapping makes ASCII.
        VerdictCase{"\uff45\uff58\uff41\uff4d\uff50\uff4c\uff45\u3002\uff43\uff4f\uff4d", true,
                    "fullwidth letters and an ideographic full stop map to example.com"},
        VerdictCase{"\uff0dabc.\u00fc.de", false, "fullwidth hyphen maps to a leading '-'"},
        VerdictCase{"abc\uff0d.\u00fc.de", false, "fullwidth hyphen maps to a trailing '-'"},
        VerdictCase{"a\uff3fb.\u00fc.de", false, "fullwidth low line maps to '_'"},
        VerdictCase{"\u00fc\u3002\u3002de", false, "two full stops make an empty label"},
        VerdictCase{"\u00fc.de.", false, "a trailing dot makes an empty label"},
        VerdictCase{"ab\u00adc.\u00fc.de", true, "a soft hyphen is ignored"},
        // Basic code points inside an encoded label stand in its form as they are.
        VerdictCase{"b\u00fc_cher.de", false, "'_' among an encoded label's basic code points"},
        VerdictCase{"-b\u00fccher.de", true, "a hyphen leading an encoded label is inside it"},
        VerdictCase{"b\u00fccher-.de", true, "a hyphen ending an encoded label is inside it"},
        // "xn--" labels keep their form once decoded and checked.
        VerdictCase{"xn--bcher-kva.\u00fc", true, "an ACE label beside an encoded one"},
        VerdictCase{"xn--bcher-kvb.\u00fc", false, "an ACE label that decodes to another text"},
        VerdictCase{"xn--" + std::string(60, 'a') + "-3hg.\u00fc", false,
                    "an ACE label that decodes but is 68 bytes long"},
        // Bidi and joiners: the conversion's own verdicts come through.
        VerdictCase{"\u05e9\u05dc\u05d5\u05dd.\u05e2\u05d5\u05dc\u05dd", true, "Hebrew labels"},
        VerdictCase{"\u05e9\u05dc\u05d5\u05dd.a1-", false,
                    "a bidi name with a label ending in a hyphen"},
        VerdictCase{"\u0915\u094d\u200d\u0937.\u00fc", true, "a joiner after a virama"},
        VerdictCase{"a\u200db.\u00fc", false, "a joiner with no virama before it"}),
    quillet::testing_support::named_by<&VerdictCase::why>);

// A single label of 84 ideographs spaced 250 apart: 252 bytes as written, 254 encoded.
std::string spaced_ideographs() {
    std::string out;
    for (char32_t i = 0; i < 84; ++i) quillet::unicode::append_utf8(0x4E00 + 250 * i, out);
    return out;
}

struct OutcomeCase {
    std::string name;
    Outcome<std::string> expected;
    std::string why;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.why; }

class CheckedConversion : public testing::TestWithParam<OutcomeCase> {};

TEST_P(CheckedConversion, MatchesTheRulesInOrder) {
    const OutcomeCase& c = GetParam();
    ASSERT_EQ(describe(reference_outcome(c.name)), describe(c.expected))
        << c.why << ": the row itself is wrong";
    EXPECT_EQ(describe(checked_outcome(c.name)), describe(c.expected)) << c.why;
}

// Which rule speaks first when several are broken, and the form when none is.
INSTANTIATE_TEST_SUITE_P(
    Order, CheckedConversion,
    testing::Values(
        OutcomeCase{"B\u00fccher.DE", "xn--bcher-kva.de", "written lower-case"},
        OutcomeCase{"..\u0378.de", Kind::InvalidDomain,
                    "a conversion error after an empty label comes first"},
        OutcomeCase{repeat("b\u00fccher.", 18) + "\u0378", Kind::InvalidDomain,
                    "a conversion error after the form has outgrown 253 bytes"},
        OutcomeCase{repeat("b\u00fccher.", 18) + "de", Kind::DomainTooLong,
                    "254 bytes once converted"},
        OutcomeCase{spaced_ideographs(), Kind::DomainTooLong,
                    "too long once converted comes before no dot"},
        OutcomeCase{"\uff11\uff12..\uff13", Kind::InvalidDomain,
                    "digits and dots only comes before the empty label"},
        OutcomeCase{"\u00fc..a_b.de", Kind::ConsecutiveDots, "the first broken label decides"},
        OutcomeCase{"a_\u00fc.-x.de", Kind::InvalidCharacter,
                    "'_' among an encoded label's basic code points"},
        OutcomeCase{"-x.a_\u00fc.de", Kind::InvalidDomain, "a hyphen edge before a '_'"},
        OutcomeCase{kA55 + "a\u00fc.a_b.de", Kind::InvalidDomain,
                    "an encoded label of 64 bytes before a '_'"},
        OutcomeCase{kA55 + "\u00fc.de", "xn--" + kA55 + "-8yf.de", "an encoded label of 63 bytes"},
        OutcomeCase{"xn--bcher-kva.\u00fc", "xn--bcher-kva.xn--tda", "an ACE label kept"},
        // Names whose labels are split again after mapping: rewritten by NFC, or too many to
        // note as they were mapped.
        OutcomeCase{"x_y.a\u0308.de", Kind::InvalidCharacter,
                    "'_' in an ASCII label of a name NFC rewrites"},
        OutcomeCase{"a\u0308_.de", Kind::InvalidCharacter,
                    "'_' among the basic code points of a label NFC rewrites"},
        OutcomeCase{"12.a\u0308", "12.xn--4ca", "a numeric label in a name NFC rewrites"},
        OutcomeCase{repeat("a.", 32) + "b_c.\u00fc", Kind::InvalidCharacter,
                    "'_' in the 33rd label"},
        OutcomeCase{repeat("1.", 32) + "2.3", Kind::InvalidDomain,
                    "34 numeric labels: digits and dots only"},
        OutcomeCase{repeat("1.", 32) + "a.2", repeat("1.", 32) + "a.2",
                    "a letter in the 33rd label of numeric ones"}),
    quillet::testing_support::named_by<&OutcomeCase::why>);

// Names built from pieces on the edges of the rules, long and short, with and without
// non-ASCII labels: the checked conversion gives the reference's outcome, and the verdict
// its yes or no.
TEST(ConvertedName, AgreesWithTheWrittenFormOnGeneratedNames) {
    const std::string_view pieces[] = {
        "a",
        "Z",
        "7",
        "-",
        "_",
        ".",
        "\u00fc",
        "\u00df",
        "\u4f8b",
        "\u05e9",
        "\u0661",
        "\u200d",
        "\u094d",
        "\u0915",
        "\uff0e",
        "\u3002",
        "\uff41",
        "\u0301",
        "\u0378",
        "xn--",
        "xn--bcher-kva",
        "b\u00fccher",
        "aaaaaaaaaaaaaaaaaaaa",
        "\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"};
    std::mt19937 random(1215);
    for (int round = 0; round < 20000; ++round) {
        std::string name;
        for (unsigned n = 1 + random() % 16; n > 0; --n) {
            name += pieces[random() % std::size(pieces)];
            if (random() % 3 == 0) name += '.';
        }
        ASSERT_EQ(describe(checked_outcome(name)), describe(reference_outcome(name))) << name;
        const bool expected = reference_verdict(name);
        ASSERT_EQ(quillet::converted_name_passes(name), expected) << name;
        quillet::testing_support::for_each_form(
            *quillet::testing_support::code_unit_forms(name), [&](auto units, const char* width) {
                ASSERT_EQ(quillet::converted_name_passes(units), expected) << name << ", " << width;
            });
    }
}

}  // namespace
