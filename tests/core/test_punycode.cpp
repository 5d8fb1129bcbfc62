#include "unicode/punycode.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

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
            "64 code points: the shortest label that needs buffers on the heap"}));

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
                               "a long run of digits at the top of their range"}));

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
                    Refusal{"ib9b", "a surrogate"}));

}  // namespace
