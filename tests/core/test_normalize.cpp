/*
 * Checks that to_nfc returns the expected bytes for a table of UTF-8 texts, and that ill-formed
 * UTF-8 raises InternalFault instead of yielding a result.
 */
#include "validator/normalize.h"

#include <gtest/gtest.h>

#include <string_view>

#include "case_name.h"
#include "internal_fault.h"

namespace {

using namespace std::string_view_literals;

struct ToNfcCase {
    // The sv suffix on the rows takes the length from the literal, so the row with a NUL keeps all
    // three bytes instead of ending at the first zero.
    std::string_view text;
    std::string_view nfc;
    const char* why;
};

class ToNfcTable : public testing::TestWithParam<ToNfcCase> {};

TEST_P(ToNfcTable, Utf8InUtf8Out) {
    EXPECT_EQ(quillet::to_nfc(GetParam().text), GetParam().nfc) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ToNfcTable,
    testing::Values(ToNfcCase{""sv, ""sv, "empty"},
                    ToNfcCase{"user.name"sv, "user.name"sv, "plain ASCII"},
                    ToNfcCase{"a\0b"sv, "a\0b"sv, "a NUL byte is text too"},
                    ToNfcCase{"jos\u00e9"sv, "jos\u00e9"sv, "already NFC"},
                    ToNfcCase{"jose\u0301"sv, "jos\u00e9"sv, "composed"},
                    ToNfcCase{"\u0958"sv, "\u0915\u093c"sv, "exclusion: 3 bytes become 6"},
                    ToNfcCase{"\u1100\u1161\u11a8x"sv, "\uac01x"sv, "Hangul jamo"}),
    quillet::testing_support::named_by<&ToNfcCase::why>);

TEST(ToNfc, IllFormedUtf8IsAnInternalFault) {
    // Callers pass only text that has been decoded once already.
    EXPECT_THROW(quillet::to_nfc("e\xcc"sv), quillet::InternalFault);
    // The three bytes have the shape of a sequence but would decode to U+D800, a surrogate, which
    // UTF-8 forbids.
    EXPECT_THROW(quillet::to_nfc("\xed\xa0\x80"sv), quillet::InternalFault);
}

}  // namespace
