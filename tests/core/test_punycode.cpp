#include "unicode/punycode.h"

#include "punycode_reference.h"

#include <gtest/gtest.h>
#include "case_name.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace {

using quillet::reference::LabelShape;
using quillet::reference::shape_of;
using quillet::unicode::punycode_decode;
using quillet::unicode::punycode_encode;

struct RoundTrip {
    std::u32string_view text;
    std::string_view encoded;
    const char* why;
};

class PunycodeRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(PunycodeRoundTrip, EncodesAndDecodes) {
    const RoundTrip& c = GetParam();
    std::string encoded;
    ASSERT_TRUE(punycode_encode(c.text, encoded)) << c.why;
    EXPECT_EQ(encoded, c.encoded) << c.why;
    std::u32string decoded;
    ASSERT_TRUE(punycode_decode(c.encoded, decoded)) << c.why;
    EXPECT_TRUE(decoded == c.text) << c.why;
}

// The fixed-buffer form writes the same text into a buffer of exactly its size, and writes
// nothing it could not finish into one byte smaller.
TEST_P(PunycodeRoundTrip, EncodesIntoABufferOfItsSize) {
    const RoundTrip& c = GetParam();
    std::string buffer(c.encoded.size() + 1, '#');
    const std::span<char> exact(buffer.data(), c.encoded.size());
    EXPECT_EQ(punycode_encode(c.text, exact), c.encoded.size()) << c.why;
    EXPECT_EQ(std::string_view(buffer).substr(0, c.encoded.size()), c.encoded) << c.why;
    EXPECT_EQ(buffer.back(), '#') << c.why << ": wrote past the buffer";
    if (!c.encoded.empty()) {
        EXPECT_EQ(punycode_encode(c.text, exact.first(c.encoded.size() - 1)), std::nullopt)
            << c.why;
    }
}

// Every buffer from the form's own size up to room for the longest form of any label of up
// to 64 code points (22 characters each: 21 digits at most per delta, or a basic code point
// and the delimiter) takes the same text and nothing past it, on either side of the size
// from which the form is written in place.
void expect_same_in_every_roomier_buffer(std::u32string_view label, std::string_view encoded,
                                         const char* why) {
    constexpr std::size_t kMostRoom = 64 * 22;
    for (std::size_t room = encoded.size(); room <= kMostRoom; ++room) {
        std::string buffer(room + 1, '#');
        const std::optional<std::size_t> size =
            punycode_encode(label, std::span<char>(buffer.data(), room));
        ASSERT_EQ(size, encoded.size()) << why << ", room " << room;
        ASSERT_EQ(std::string_view(buffer).substr(0, *size), encoded) << why;
        ASSERT_EQ(buffer.find_first_not_of('#', *size), std::string::npos)
            << why << ", room " << room << ": wrote past the form";
    }
}

TEST_P(PunycodeRoundTrip, EncodesIntoEveryRoomierBuffer) {
    const RoundTrip& c = GetParam();
    expect_same_in_every_roomier_buffer(c.text, c.encoded, c.why);
}

// The size alone, for a caller that checks a length limit, is the size of the form; the
// bound, which needs no encoding, is never below it.
TEST_P(PunycodeRoundTrip, MeasuresWithoutEncoding) {
    const RoundTrip& c = GetParam();
    EXPECT_EQ(quillet::unicode::punycode_size(c.text), c.encoded.size()) << c.why;
    const LabelShape shape = shape_of(c.text);
    EXPECT_GE(quillet::unicode::punycode_size_bound(c.text.size(), shape.basic, shape.smallest,
                                                    shape.largest),
              c.encoded.size())
        << c.why;
}

// A label already split from a mapped name is decoded as it is, without a copy to bytes.
TEST_P(PunycodeRoundTrip, DecodesFromCodePoints) {
    const RoundTrip& c = GetParam();
    const std::u32string encoded(c.encoded.begin(), c.encoded.end());
    std::u32string decoded;
    ASSERT_TRUE(punycode_decode(std::u32string_view(encoded), decoded)) << c.why;
    EXPECT_TRUE(decoded == c.text) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Rfc3492AndEdges, PunycodeRoundTrip,
    testing::Values(
        RoundTrip{U"\u0644\u064a\u0647\u0645\u0627\u0628\u062a\u0643\u0644\u0645\u0648\u0634"
                  U"\u0639\u0631\u0628\u064a\u061f",
                  "egbpdaj6bu4bxfgehfvwxn", "RFC 3492 sample A: no basic code points"},
        RoundTrip{U"\u4ed6\u4eec\u4e3a\u4ec0\u4e48\u4e0d\u8bf4\u4e2d\u6587",
                  "ihqwcrb4cv8a8dqg056pqjye", "RFC 3492 sample B: large first delta"},
        RoundTrip{U"Pro\u010dprost\u011bnemluv\u00ed\u010desky", "Proprostnemluvesky-uyb24dma41a",
                  "RFC 3492 sample D: basic letters kept"},
        RoundTrip{U"3\u5e74B\u7d44\u91d1\u516b\u5148\u751f", "3B-ww4c5e180e575a65lsy2b",
                  "RFC 3492 sample L: basic code points keep their case"},
        RoundTrip{U"Hello-Another-Way-\u305d\u308c\u305e\u308c\u306e\u5834\u6240",
                  "Hello-Another-Way--fc4qua05auwb3674vfr0b",
                  "RFC 3492 sample M: hyphens among the basic code points"},
        RoundTrip{U"b\u00fccher", "bcher-kva", "one insertion inside basic text"},
        RoundTrip{U"abc", "abc-", "basic code points only: a trailing delimiter"},
        RoundTrip{U"", "", "empty"}, RoundTrip{U"\u0080", "a", "the smallest non-basic code point"},
        RoundTrip{U"\U0010ffff", "dn32g", "the largest code point"},
        RoundTrip{
            U"b\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"
            U"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"
            U"\u00fc\u00fc\u00fc\u00dfaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u00e9",
            "baaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-5qc47a8uaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
            "63 code points with repeats: the longest label encoded in buffers on the stack"},
        RoundTrip{
            U"b\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"
            U"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"
            U"\u00fc\u00fc\u00fc\u00dfaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u00e9",
            "baaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-vtc58a6uaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
            "64 code points: the shortest label that needs buffers on the heap"}),
    quillet::testing_support::named_by<&RoundTrip::why>);

struct DecodeCase {
    std::string_view encoded;
    std::u32string_view expected;
    const char* why;
};

class PunycodeDecodes : public testing::TestWithParam<DecodeCase> {};

TEST_P(PunycodeDecodes, ToExpectedText) {
    const DecodeCase& c = GetParam();
    std::u32string decoded;
    ASSERT_TRUE(punycode_decode(c.encoded, decoded)) << c.why;
    EXPECT_TRUE(decoded == c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, PunycodeDecodes,
    testing::Values(DecodeCase{"BCHER-KVA", U"B\u00fcCHER",
                               "upper-case digits read like lower-case ones"},
                    DecodeCase{"a-b-", U"a-b", "only the last hyphen is the delimiter"},
                    DecodeCase{"zzzzzzzzzzzzzzzzzza", U"\u885e\u9ce5\u7ba5\ub0c8\u7cea\u7e16\ub047",
                               "a long run of digits at the top of their range"}),
    quillet::testing_support::named_by<&DecodeCase::why>);

// The bound must hold for every label, not only the samples: short labels with and without
// basic code points, the others drawn from a window of the code points, from a handful of
// values (one script, where the later deltas are smallest) to the whole range, where a loose
// step of the argument behind the bound (the largest delta, the digits per delta) would show.
TEST(PunycodeSizeBound, HoldsForRandomLabels) {
    std::mt19937 random(20261215);
    const std::array<char32_t, 8> kWidths = {1, 4, 0x80, 0xFF, 0x7FF, 0xFFFF, 0x3FFFF, 0x10FF80};
    for (int round = 0; round < 40000; ++round) {
        const char32_t width = kWidths[random() % kWidths.size()];
        const char32_t low = 0x80 + random() % (0x10FF80 - width + 1);
        std::u32string label(1 + random() % 40, U'a');
        for (char32_t& c : label) {
            c = random() % 4 == 0 ? U'a' + random() % 26 : low + random() % width;
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xE000;
        }
        const LabelShape shape = shape_of(label);
        const std::optional<std::size_t> size = quillet::unicode::punycode_size(label);
        ASSERT_TRUE(size.has_value());
        std::string encoded;
        ASSERT_TRUE(punycode_encode(label, encoded));
        ASSERT_EQ(*size, encoded.size());
        ASSERT_GE(quillet::unicode::punycode_size_bound(label.size(), shape.basic, shape.smallest,
                                                        shape.largest),
                  *size)
            << "label of " << label.size() << " code points, " << shape.basic << " basic, "
            << std::hex << std::uint32_t{shape.smallest} << " to " << std::uint32_t{shape.largest};
    }
}

// Labels at the edges of the short-label encoder (up to 64 code points, each insertion's
// index counted as the label is sorted), each against the procedure as it reads.
struct EdgeLabel {
    std::u32string label;
    const char* why;
};
std::u32string repeated(std::size_t count, char32_t c) { return std::u32string(count, c); }

class PunycodeEncodeEdge : public testing::TestWithParam<EdgeLabel> {};

TEST_P(PunycodeEncodeEdge, AgreesWithTheProcedureAsItReads) {
    const std::u32string& label = GetParam().label;
    std::string encoded;
    ASSERT_TRUE(punycode_encode(label, encoded));
    EXPECT_EQ(encoded, quillet::reference::rfc3492_encode(label));
    EXPECT_EQ(quillet::unicode::punycode_size(label), encoded.size());
    expect_same_in_every_roomier_buffer(label, encoded, GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    ShortLabelEdges, PunycodeEncodeEdge,
    testing::Values(EdgeLabel{repeated(63, U'a') + U'􏿿', "64 code points, the last in bit 63"},
                    EdgeLabel{repeated(64, U'a') + U'􏿿', "65 code points: the general encoder"},
                    EdgeLabel{U'􏿿' + repeated(63, U'a'), "non-basic first, basic after it"},
                    EdgeLabel{repeated(64, U'􏿿'), "64 repeats of the largest code point"},
                    EdgeLabel{repeated(65, U'􏿿'), "65 repeats of the largest code point"},
                    EdgeLabel{repeated(64, U''), "64 repeats of the smallest non-basic"},
                    EdgeLabel{U"􏿿􏿿", "repeats interleaved, largest first"},
                    EdgeLabel{U"éééxé", "repeats on both sides of a basic one"},
                    EdgeLabel{U"􏿾􏿿", "adjacent values at the top, delta of one step"},
                    EdgeLabel{U"abcü", "basic text then one non-basic at the end"},
                    EdgeLabel{U"\u044fa\u044eb\u044d",
                              "values descending among basic ones: each passes all before it"},
                    EdgeLabel{repeated(61, U'a') + U"\u0080\U0010FFFF\U0010FFFF",
                              "a later delta near the largest, of the most digits, then a "
                              "number under the highest bias a short label reaches"}),
    quillet::testing_support::named_by<&EdgeLabel::why>);

// Random labels on both sides of 64 code points, where the short-label encoder hands over
// and the output buffer moves from the stack to the heap: few or many distinct values,
// repeats, basic code points among them, small and large code points.
TEST(PunycodeEncode, AgreesWithTheProcedureAsItReads) {
    std::mt19937 random(3492);
    const std::array<char32_t, 4> kTops = {0xFF, 0x7FF, 0xFFFF, 0x10FFFF};
    for (int round = 0; round < 20000; ++round) {
        const std::size_t size = 1 + random() % 90;
        const char32_t top = kTops[random() % kTops.size()];
        const std::size_t distinct = 1 + random() % 12;
        std::u32string values;
        for (std::size_t i = 0; i < distinct; ++i) {
            char32_t c = random() % 3 == 0 ? U'a' + random() % 26 : 0x80 + random() % (top - 0x7F);
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xE000;
            values += c;
        }
        std::u32string label(size, U'a');
        for (char32_t& c : label) c = values[random() % values.size()];
        std::string encoded;
        ASSERT_TRUE(punycode_encode(label, encoded));
        ASSERT_EQ(encoded, quillet::reference::rfc3492_encode(label))
            << "label of " << size << " code points";
    }
}

TEST(PunycodeDecode, AppendsAfterExistingText) {
    std::u32string out = U"x.";
    ASSERT_TRUE(punycode_decode("bcher-kva", out));
    EXPECT_TRUE(out == U"x.b\u00fccher");
}

struct Refusal {
    std::string_view encoded;
    const char* why;
};

class PunycodeRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PunycodeRefuses, Decoding) {
    std::u32string decoded;
    EXPECT_FALSE(punycode_decode(GetParam().encoded, decoded)) << GetParam().why;
}

TEST(PunycodeRefuses, ACodePointAboveAsciiInEncodedCodePoints) {
    std::u32string decoded;
    EXPECT_FALSE(punycode_decode(std::u32string_view(U"b\u00fc-kva"), decoded));
    EXPECT_FALSE(punycode_decode(std::u32string_view(U"bcher-k\u00fca"), decoded));
}

INSTANTIATE_TEST_SUITE_P(
    BrokenInput, PunycodeRefuses,
    testing::Values(Refusal{"b", "number cut short: its last digit is not below the threshold"},
                    Refusal{"bcher-kv", "number cut short after basic code points"},
                    Refusal{"a!", "a character that is no digit"},
                    Refusal{"bcher-k_a", "a character that is no digit inside a number"},
                    Refusal{"-abc", "a leading hyphen with no basic code points is no digit"},
                    Refusal{"b\xc3\xbc-kva", "a byte above 0x7F among the basic code points"},
                    Refusal{"en32g", "one past U+10FFFF"},
                    Refusal{"99999999999999", "a delta far beyond U+10FFFF"},
                    Refusal{"999999999999999999999999999999999999999", "a delta beyond 64 bits"},
                    Refusal{"ib9b", "a surrogate"}),
    quillet::testing_support::named_by<&Refusal::why>);

}  // namespace
