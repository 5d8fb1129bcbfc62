// The steps of ToASCII that the domain check's own tables do not reach: what mapping and
// NFC do before the split into labels, how "xn--" labels are decoded and checked, and how
// the bidi rule binds every label of a name once one label holds right-to-left text, and
// where the joiner rules are applied.
#include "unicode/uts46.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "repeated_text.h"

namespace {

using quillet::testing_support::repeat;

struct Uts46Case {
    std::string_view name;
    std::optional<std::string_view> expected;
    const char* why;
};

class Uts46ToAscii : public testing::TestWithParam<Uts46Case> {};

TEST_P(Uts46ToAscii, Converts) {
    const Uts46Case& c = GetParam();
    std::string out;
    const bool converted = quillet::unicode::to_ascii(c.name, out);
    ASSERT_EQ(converted, c.expected.has_value()) << c.why << ", got \"" << out << "\"";
    if (converted) {
        EXPECT_EQ(out, *c.expected) << c.why;
    }
}

// The fixed-buffer form gives the same answer when the ASCII form fits exactly, and nothing
// when it is one byte too long, whether the overflow falls in a plain or an encoded part.
TEST_P(Uts46ToAscii, ConvertsWithinABuffer) {
    const Uts46Case& c = GetParam();
    std::string buffer(300, '#');
    if (!c.expected) {
        EXPECT_EQ(quillet::unicode::to_ascii_within(c.name, buffer), std::nullopt) << c.why;
        return;
    }
    const std::span<char> exact = std::span(buffer).first(c.expected->size());
    EXPECT_EQ(quillet::unicode::to_ascii_within(c.name, exact), *c.expected) << c.why;
    EXPECT_EQ(buffer[c.expected->size()], '#') << c.why << ": wrote past the buffer";
    if (!c.expected->empty()) {
        EXPECT_EQ(quillet::unicode::to_ascii_within(c.name, exact.first(exact.size() - 1)),
                  std::nullopt)
            << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MappingAndNormalization, Uts46ToAscii,
    testing::Values(
        Uts46Case{"a\u00adb.com", "ab.com", "an ignored code point (soft hyphen) vanishes"},
        Uts46Case{"a\u0308.com", "xn--4ca.com", "NFC composes a and the combining diaeresis"},
        Uts46Case{"\u03c2.com", "xn--3xa.com", "final sigma kept: a deviation, nontransitional"},
        Uts46Case{"\uff58\uff4e--bcher-kva.de", "xn--bcher-kva.de",
                  "fullwidth letters map to an ACE label, which is then decoded"},
        Uts46Case{"\u00fc.\u00fc", "xn--tda.xn--tda", "every non-ASCII label is encoded"},
        Uts46Case{"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"
                  "\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"
                  "\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"
                  "\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"
                  "\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc.de",
                  "xn--tdaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.de",
                  "no length check: a label longer than 63 bytes once encoded"},
        Uts46Case{"\xff.com", std::nullopt, "a byte that never occurs in UTF-8"},
        Uts46Case{"\xc3", std::nullopt, "UTF-8 cut short at the end"},
        Uts46Case{"\xed\xa0\x80.com", std::nullopt, "an encoded surrogate"}),
    quillet::testing_support::named_by<&Uts46Case::why>);

// U+3300 SQUARE APAATO maps to four katakana: a short name that mapping makes longer than
// any buffer sized for names as written.
TEST(Uts46Mapping, ExpansionBeyondTheWrittenLength) {
    std::string squares, katakana;
    for (int i = 0; i < 100; ++i) {
        squares += "\u3300";
        katakana += "\u30a2\u30d1\u30fc\u30c8";
    }
    std::string from_squares, from_katakana;
    ASSERT_TRUE(quillet::unicode::to_ascii(squares + ".jp", from_squares));
    ASSERT_TRUE(quillet::unicode::to_ascii(katakana + ".jp", from_katakana));
    EXPECT_EQ(from_squares, from_katakana);
    EXPECT_TRUE(from_squares.starts_with("xn--")) << from_squares;
}

// A run of ASCII that outgrows the mapped name's inline room: the room is made once for the
// whole run, on the heap, with what came before the run kept.
TEST(Uts46Mapping, AsciiRunBeyondTheInlineRoom) {
    const std::string upper = "\u00fc" + std::string(300, 'A') + ".DE";
    const std::string lower = "\u00fc" + std::string(300, 'a') + ".de";
    std::string from_upper, from_lower;
    ASSERT_TRUE(quillet::unicode::to_ascii(upper, from_upper));
    ASSERT_TRUE(quillet::unicode::to_ascii(lower, from_lower));
    EXPECT_EQ(from_upper, from_lower);
    EXPECT_EQ(from_lower, "xn--" + std::string(300, 'a') + "-oq4a.de");
}

// Where the mapping pass ends one label and begins the next, and whether it takes each for
// ASCII: dots written, dots that mapping writes, labels that mapping leaves ASCII, and
// code points on either side of the edge of a table block, one valid and one mapped.
INSTANTIATE_TEST_SUITE_P(
    LabelEdges, Uts46ToAscii,
    testing::Values(
        Uts46Case{"\u00fc.a", "xn--tda.a", "an ASCII label after an encoded one"},
        Uts46Case{"\u00fc\u3002a", "xn--tda.a",
                  "an ASCII label after a full stop that maps to a dot"},
        Uts46Case{"a\u3002\u00fc", "a.xn--tda", "an ASCII label before that full stop"},
        Uts46Case{"\u00fcA\u3002B\u00fc", "xn--a-dha.xn--b-eha",
                  "upper-case ASCII on both sides of that full stop"},
        Uts46Case{"\uff41.\u00fc", "a.xn--tda", "a label that mapping makes ASCII"},
        Uts46Case{"\u00fc\uff41.b", "xn--a-dha.b", "a mapped letter inside an encoded label"},
        Uts46Case{"\u00ad.\u00fc", ".xn--tda", "a label of an ignored code point alone"},
        Uts46Case{"\u00fc.\u00ad", "xn--tda.", "the same as the last label"},
        Uts46Case{"\u00ff\u0100.de", "xn--wdae.de", "valid U+00FF, then mapped U+0100"},
        Uts46Case{"\u0100\u00ff.de", "xn--wdad.de", "mapped U+0100, then valid U+00FF"},
        Uts46Case{"\u047f\u0480.de", "xn--i3ae.de", "valid U+047F, then mapped U+0480"},
        Uts46Case{"\u043f\u0440\u0438\u4f8b.\u0440\u0444", "xn--h1and5128e.xn--p1ai",
                  "a label that changes script"},
        Uts46Case{"a\u0308.b\u0308.c", "xn--4ca.xn--b-ccb.c",
                  "labels of a name that NFC rewrites, found again"}),
    quillet::testing_support::named_by<&Uts46Case::why>);

// Names of more labels than the mapping pass notes (32), with what decides the outcome on
// either side of that count.
const std::string kLabels32 = repeat("a.", 31) + "\u00fc";
const std::string kLabels33 = repeat("a.", 32) + "\u00fc";
const std::string kEncodedThenAscii = repeat("a.", 32) + "\u00fc.b";
const std::string kBadAceLabel = repeat("a.", 35) + "xn--a-ccb";
const std::string kBidiAfterMany = repeat("1.", 33) + "\u05d0";
const std::string kLabels32Expected = repeat("a.", 31) + "xn--tda";
const std::string kLabels33Expected = repeat("a.", 32) + "xn--tda";
const std::string kEncodedThenAsciiExpected = repeat("a.", 32) + "xn--tda.b";

INSTANTIATE_TEST_SUITE_P(
    ManyLabels, Uts46ToAscii,
    testing::Values(
        Uts46Case{kLabels32, kLabels32Expected, "32 labels, the last encoded"},
        Uts46Case{kLabels33, kLabels33Expected, "33 labels, the last encoded"},
        Uts46Case{kEncodedThenAscii, kEncodedThenAsciiExpected,
                  "an encoded label past the 32nd, then an ASCII one"},
        Uts46Case{kBadAceLabel, std::nullopt, "an ACE label past the 32nd decodes to non-NFC"},
        Uts46Case{kBidiAfterMany, std::nullopt,
                  "right-to-left text binds labels past the 32nd: a label opening with a "
                  "digit"}),
    quillet::testing_support::named_by<&Uts46Case::why>);

// Accepts every label: only whether the conversion itself succeeds matters here.
class AcceptingSink final : public quillet::unicode::AsciiLabelSink {
public:
    bool ascii_label(std::u32string_view, quillet::unicode::LabelFacts) override { return true; }
    bool encoded_label(std::u32string_view, quillet::unicode::LabelFacts) override { return true; }
};

template <class Unit>
bool converts(std::u32string_view code_points) {
    const std::vector<Unit> units(code_points.begin(), code_points.end());
    AcceptingSink sink;
    return quillet::unicode::to_ascii_labels(std::span<const Unit>(units), sink);
}

struct SurrogateCase {
    std::u32string_view before;
    std::u32string_view after;
    const char* why;
};

class Uts46CodeUnits : public testing::TestWithParam<SurrogateCase> {};

// A name held as a str's code units fails at any surrogate, whatever the mapping pass was
// doing where it stands, and converts with a letter in its place.
TEST_P(Uts46CodeUnits, FailsAtASurrogate) {
    const SurrogateCase& c = GetParam();
    const std::u32string with_letter = std::u32string(c.before) + U"x" + std::u32string(c.after);
    ASSERT_TRUE(converts<std::uint16_t>(with_letter)) << c.why << ": the row itself is wrong";
    ASSERT_TRUE(converts<std::uint32_t>(with_letter)) << c.why << ": the row itself is wrong";
    for (const char32_t surrogate : {0xD800, 0xDBFF, 0xDC00, 0xDFFF}) {
        const std::u32string name = std::u32string(c.before) + surrogate + std::u32string(c.after);
        EXPECT_FALSE(converts<std::uint16_t>(name)) << c.why << ", UCS-2";
        EXPECT_FALSE(converts<std::uint32_t>(name)) << c.why << ", UCS-4";
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, Uts46CodeUnits,
                         testing::Values(SurrogateCase{U"", U".de", "opening the name"},
                                         SurrogateCase{U"ab", U".de", "after ASCII"},
                                         SurrogateCase{U"\u043f\u0440", U".de",
                                                       "after valid starters"},
                                         SurrogateCase{U"\u0915\u094d", U".de", "after a virama"},
                                         SurrogateCase{U"\uff41", U".de", "after a mapped letter"},
                                         SurrogateCase{U"a.", U"", "opening the last label"}),
                         quillet::testing_support::named_by<&SurrogateCase::why>);

INSTANTIATE_TEST_SUITE_P(
    AceLabels, Uts46ToAscii,
    testing::Values(
        Uts46Case{"xn--zca.\u00fc", "xn--zca.xn--tda", "a valid ACE label stays as written"},
        Uts46Case{"xn--\u00fc.com", std::nullopt, "non-ASCII in an ACE label"},
        Uts46Case{"xn--a-ccb.com", std::nullopt, "decodes to text not in NFC"},
        Uts46Case{"xn--7ba.com", std::nullopt, "decodes to a mapped code point (upper-case A)"},
        Uts46Case{"xn--0y0c.com", std::nullopt, "decodes to a disallowed code point"},
        Uts46Case{"xn--a-wbb.com", std::nullopt, "decodes to a label opening with a mark"},
        Uts46Case{"xn--.\u00fc", std::nullopt, "decodes to nothing"},
        Uts46Case{"xn--a-.\u00fc", std::nullopt, "decodes to ASCII only"},
        Uts46Case{"xn--xn---3ra.\u00fc", std::nullopt, "decodes to a label beginning xn--"}),
    quillet::testing_support::named_by<&Uts46Case::why>);

INSTANTIATE_TEST_SUITE_P(
    BidiAcrossLabels, Uts46ToAscii,
    testing::Values(
        Uts46Case{"1.a\u00fc", "1.xn--a-eha", "no right-to-left text: the rule binds nothing"},
        Uts46Case{"a.\u05d0", "a.xn--4db", "an ASCII label that satisfies the rule"},
        Uts46Case{"1.\u05d0", std::nullopt, "an ASCII label opening with a digit, bound later"},
        Uts46Case{"\u05d0.a-", std::nullopt, "an ASCII label ending with a hyphen"},
        Uts46Case{"1a.xn--4db", std::nullopt, "right-to-left text from a decoded label binds"},
        Uts46Case{"\u05d0..com", "xn--4db..com", "an empty label breaks no condition"},
        Uts46Case{"a\u05d0.com", std::nullopt, "a label mixing directions"},
        Uts46Case{"\u00e9\u00a1.com", "xn--7a7l.com",
                  "a left-to-right label ending in ON, bound by nothing"},
        Uts46Case{"\u00e9\u00a1.xn--4db", std::nullopt,
                  "the same label, bound by right-to-left text decoded after it"},
        Uts46Case{"\u00e9\u00a1.\u05d0", std::nullopt,
                  "the same label, bound by right-to-left text written after it"}),
    quillet::testing_support::named_by<&Uts46Case::why>);

INSTANTIATE_TEST_SUITE_P(
    Joiners, Uts46ToAscii,
    testing::Values(Uts46Case{"\u0915\u094d\u200d.com", "xn--11b6iy14e.com",
                              "a joiner after a virama"},
                    Uts46Case{"a\u200d.com", std::nullopt, "a joiner after a letter"},
                    Uts46Case{"a\u0308\u200d.com", std::nullopt,
                              "a joiner after a letter, in a name that NFC rewrites"},
                    Uts46Case{"xn--a-ugn.com", std::nullopt,
                              "a joiner after a letter, decoded from an ACE label"}),
    quillet::testing_support::named_by<&Uts46Case::why>);

}  // namespace
