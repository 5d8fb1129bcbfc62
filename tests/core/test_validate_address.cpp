#include "validator/validate_address.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using quillet::validate_address;
using quillet::ValidatedAddress;
using Kind = quillet::ValidationErrorKind;

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// ---------------------------------------------------------------------------------------
// Which kind, if any: each kind, and the order in which the rules are tried.

struct KindCase {
    std::string address;
    bool allow_smtputf8;
    std::optional<Kind> expected;  // nothing: accepted
    std::string why;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.why; }

class ValidateAddressKinds : public testing::TestWithParam<KindCase> {};

TEST_P(ValidateAddressKinds, Outcome) {
    const KindCase& c = GetParam();
    const auto got = validate_address(c.address, c.allow_smtputf8);
    if (c.expected) {
        ASSERT_TRUE(std::holds_alternative<Kind>(got))
            << c.why << ": accepted as " << std::get<ValidatedAddress>(got).normalized();
        EXPECT_EQ(std::get<Kind>(got), *c.expected) << c.why;
    } else {
        EXPECT_TRUE(std::holds_alternative<ValidatedAddress>(got))
            << c.why << ": refused with " << std::get<Kind>(got);
    }
}

const std::vector<KindCase> kKindRows = {
    // Accepted shapes.
    {"user@example.com", true, std::nullopt, "plain address"},
    {"!#$%&'*+-/=?^_`{|}~@example.com", false, std::nullopt, "all nineteen symbols"},
    {"first.last@example.com", true, std::nullopt, "single dots"},
    {repeat("a", 64) + "@example.com", true, std::nullopt, "64-byte local part"},
    {" \t user@example.com \r\n", true, std::nullopt, "ASCII whitespace trimmed"},
    {"\u00a0user@example.com\u3000", true, std::nullopt, "Unicode whitespace trimmed"},
    {"a\u00a0b@example.com", true, std::nullopt, "no-break space inside is accepted"},
    {"jos\u00e9@example.com", true, std::nullopt, "non-ASCII local part allowed"},
    {"user@b\u00fccher.de", false, std::nullopt, "IDN domain needs no SMTPUTF8"},
    {"user@[192.0.2.1]", true, std::nullopt, "IPv4 literal"},
    // Empty.
    {"", true, Kind::Empty, "empty address"},
    {" \t\u2028\u3000 ", true, Kind::Empty, "whitespace only"},
    {"@example.com", true, Kind::Empty, "nothing before the '@'"},
    // MissingAt.
    {"user.example.com", true, Kind::MissingAt, "no '@'"},
    {"..(", true, Kind::MissingAt, "no '@' wins over every local rule"},
    // TooManyAt, whatever else is wrong.
    {"a@b@example.com", true, Kind::TooManyAt, "two '@'"},
    {"@@", true, Kind::TooManyAt, "'@' first, then another"},
    {".a..@" + repeat("x", 300) + "@", true, Kind::TooManyAt, "two '@' wins over all"},
    // LocalTooLong, before dots and characters.
    {repeat("a", 65) + "@example.com", true, Kind::LocalTooLong, "65-byte local part"},
    {"." + repeat("a", 64) + "@example.com", true, Kind::LocalTooLong, "too long beats dot"},
    {repeat("\u4e00", 22) + "@example.com", true, Kind::LocalTooLong, "66 bytes, 22 chars"},
    {repeat("\u4e00", 22) + "@example.com", false, Kind::LocalTooLong,
     "length before the SMTPUTF8 rule"},
    {repeat("\u0958", 21) + "@example.com", true, Kind::LocalTooLong,
     "63 bytes as written, 126 after NFC"},
    {repeat("\u0958", 21) + "@localhost", true, Kind::LocalTooLong,
     "length after NFC before the domain"},
    {repeat("\u0958", 10) + "abcd@example.com", true, std::nullopt, "64 bytes after NFC"},
    {"\u037e" + repeat("\u0958", 20) + "@example.com", true, Kind::InvalidCharacter,
     "characters after NFC before its length"},
    // LeadingDot, TrailingDot.
    {".user@example.com", true, Kind::LeadingDot, "local part starts with '.'"},
    {".@example.com", true, Kind::LeadingDot, "local part is one '.'"},
    {".us(er.@example.com", true, Kind::LeadingDot, "leading dot before characters"},
    {"user.@example.com", true, Kind::TrailingDot, "'.' right before '@'"},
    {"u(ser.@example.com", true, Kind::TrailingDot, "trailing dot before characters"},
    // ConsecutiveDots and InvalidCharacter: the leftmost offence decides.
    {"us..er@example.com", true, Kind::ConsecutiveDots, "two dots in a row"},
    {"a..b(c@example.com", true, Kind::ConsecutiveDots, "'..' before '('"},
    {"a(b..c@example.com", true, Kind::InvalidCharacter, "'(' before '..'"},
    {"us..er@localhost", true, Kind::ConsecutiveDots, "local kind beats domain kind"},
    {"us er@example.com", true, Kind::InvalidCharacter, "inner space"},
    {"user @example.com", true, Kind::InvalidCharacter, "space before '@' not trimmed"},
    {"\"ab\"@example.com", true, Kind::InvalidCharacter, "quoted local part"},
    {std::string("a\0b@example.com", 15), true, Kind::InvalidCharacter, "NUL byte"},
    {"a\x7f" "b@example.com", true, Kind::InvalidCharacter, "DEL"},
    {"a\\b@example.com", true, Kind::InvalidCharacter, "backslash"},
    {"a[b]@example.com", true, Kind::InvalidCharacter, "brackets"},
    {"a,b;c:d<e>@example.com", true, Kind::InvalidCharacter, "other refused punctuation"},
    {"jos\u00e9@example.com", false, Kind::InvalidCharacter, "non-ASCII without SMTPUTF8"},
    {"x..jos\u00e9@example.com", false, Kind::ConsecutiveDots, "'..' before the non-ASCII"},
    {"jos\u00e9..x@example.com", false, Kind::InvalidCharacter, "non-ASCII before '..'"},
    {"\ufeffuser@example.com", true, Kind::InvalidCharacter, "BOM not trimmed (on)"},
    {"\ufeffuser@example.com", false, Kind::InvalidCharacter, "BOM not trimmed (off)"},
    // Forbidden code points, only after the whole character pass.
    {"a\u200bb@example.com", true, Kind::InvalidCharacter, "zero width space"},
    {"a\u200cb@example.com", true, Kind::InvalidCharacter, "zero width non-joiner"},
    {"a\u200db@example.com", true, Kind::InvalidCharacter, "zero width joiner"},
    {"a\u0085b@example.com", true, Kind::InvalidCharacter, "C1 control inside"},
    {"a\u009fb@example.com", true, Kind::InvalidCharacter, "last C1 control"},
    {"a\u200b..b@example.com", true, Kind::ConsecutiveDots, "dots before forbidden points"},
    {"\u00e9\u200b@localhost", true, Kind::InvalidCharacter, "forbidden beats domain"},
    // Domain kinds come back unchanged.
    {"user@", true, Kind::InvalidDomain, "empty domain"},
    {"user@localhost", true, Kind::InvalidDomain, "single-label domain"},
    {"user@example..com", true, Kind::ConsecutiveDots, "empty domain label"},
    {"user@exa_mple.com", true, Kind::InvalidCharacter, "underscore in the domain"},
    {"user@" + repeat("a.", 127), true, Kind::DomainTooLong, "254-byte domain"},
    {"user@[IPv6:1::2::3]", true, Kind::InvalidDomain, "bad IPv6 literal"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ValidateAddressKinds, testing::ValuesIn(kKindRows));

// ---------------------------------------------------------------------------------------
// The six fields of the record.

struct RecordCase {
    std::string address;
    bool allow_smtputf8;
    std::string original, local_part, domain, normalized, ascii_domain;
    bool smtputf8;
    std::string why;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.why; }

class ValidateAddressRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(ValidateAddressRecord, Fields) {
    const RecordCase& c = GetParam();
    const auto got = validate_address(c.address, c.allow_smtputf8);
    ASSERT_TRUE(std::holds_alternative<ValidatedAddress>(got))
        << c.why << ": refused with " << std::get<Kind>(got);
    const ValidatedAddress& record = std::get<ValidatedAddress>(got);
    EXPECT_EQ(record.original(), c.original) << c.why;
    EXPECT_EQ(record.local_part(), c.local_part) << c.why;
    EXPECT_EQ(record.domain(), c.domain) << c.why;
    EXPECT_EQ(record.normalized(), c.normalized) << c.why;
    EXPECT_EQ(record.ascii_domain(), c.ascii_domain) << c.why;
    EXPECT_EQ(record.smtputf8(), c.smtputf8) << c.why;
}

const std::vector<RecordCase> kRecordRows = {
    {" user@B\u00fccher.DE ", true, "user@B\u00fccher.DE", "user", "B\u00fccher.DE",
     "user@xn--bcher-kva.de", "xn--bcher-kva.de", false, "IDN domain, trimmed"},
    {"User.Name@Example.COM", true, "User.Name@Example.COM", "User.Name", "Example.COM",
     "User.Name@example.com", "example.com", false, "local case kept, domain lowered"},
    {"e\u0301@example.com", true, "e\u0301@example.com", "e\u0301", "example.com",
     "\u00e9@example.com", "example.com", true, "combining accent composed by NFC"},
    {"\u212a@example.com", true, "\u212a@example.com", "\u212a", "example.com",
     "K@example.com", "example.com", true, "Kelvin sign becomes an accepted 'K'"},
    {"J\u00f6rg@\u4f8b\u3002\u4e2d\u56fd", true, "J\u00f6rg@\u4f8b\u3002\u4e2d\u56fd",
     "J\u00f6rg", "\u4f8b\u3002\u4e2d\u56fd", "J\u00f6rg@xn--fsq.xn--fiqs8s",
     "xn--fsq.xn--fiqs8s", true, "both parts non-ASCII"},
    {"x@[192.0.2.1]", true, "x@[192.0.2.1]", "x", "[192.0.2.1]", "x@[192.0.2.1]",
     "[192.0.2.1]", false, "IPv4 literal as written"},
    {"x@[IPv6:2001:DB8::AbC]", true, "x@[IPv6:2001:DB8::AbC]", "x", "[IPv6:2001:DB8::AbC]",
     "x@[IPv6:2001:db8::abc]", "[IPv6:2001:DB8::AbC]", false,
     "IPv6 literal: hex lowered in normalized only, tag kept"},
    {"john.smith@example.com", true, "john.smith@example.com", "john.smith", "example.com",
     "john.smith@example.com", "example.com", false, "nothing to change"},
    {"u@XN--BCHER-KVA.De", true, "u@XN--BCHER-KVA.De", "u", "XN--BCHER-KVA.De",
     "u@xn--bcher-kva.de", "xn--bcher-kva.de", false, "ACE label in capitals goes through IDNA"},
    {"\t" + repeat("Ab", 32) + "@" + repeat("Cd.", 60) + "Ef\n", true,
     repeat("Ab", 32) + "@" + repeat("Cd.", 60) + "Ef", repeat("Ab", 32),
     repeat("Cd.", 60) + "Ef", repeat("Ab", 32) + "@" + repeat("cd.", 60) + "ef",
     repeat("cd.", 60) + "ef", false, "texts longer than the record's inline buffer"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ValidateAddressRecord, testing::ValuesIn(kRecordRows));

// The record is written in place, into its inline buffer or into one allocation: texts
// ending just inside, exactly at and just beyond the inline buffer must all come back whole.
TEST(ValidateAddressRecordStorage, TextsAroundTheInlineBuffer) {
    for (const int excess : {-1, 0, 1}) {
        const std::size_t total = ValidatedAddress::kInlineCapacity + excess;
        // The texts of local "@" domain take 2 * (local + 1 + domain) + domain bytes: pick the
        // domain by parity, then the local part fills the rest.
        const std::string domain = (total - 2) % 2 == 1 ? "Example.com" : "Example.co";
        const std::string local = repeat("u", static_cast<int>(total - 2 - 3 * domain.size()) / 2);
        const std::string address = local + "@" + domain;
        const auto got = validate_address(address, true);
        ASSERT_TRUE(std::holds_alternative<ValidatedAddress>(got)) << address;
        const ValidatedAddress& record = std::get<ValidatedAddress>(got);
        ASSERT_EQ(record.total_size(), total) << address;
        const std::string ascii = domain == "Example.com" ? "example.com" : "example.co";
        EXPECT_EQ(record.original(), address);
        EXPECT_EQ(record.local_part(), local);
        EXPECT_EQ(record.domain(), domain);
        EXPECT_EQ(record.normalized(), local + "@" + ascii);
        EXPECT_EQ(record.ascii_domain(), ascii);
    }
}

// ---------------------------------------------------------------------------------------
// A normalized address is itself an address this function accepts.

TEST(ValidateAddressMends, NormalizationCannotProduceARefusedCharacter) {
    // U+037E GREEK QUESTION MARK passes the character pass but NFC turns it into ';'.
    const auto got = validate_address("a\u037eb@example.com", true);
    ASSERT_TRUE(std::holds_alternative<Kind>(got));
    EXPECT_EQ(std::get<Kind>(got), Kind::InvalidCharacter);
    // The check is on the local part, so it is reported before a domain error.
    const auto with_bad_domain = validate_address("a\u037eb@localhost", true);
    ASSERT_TRUE(std::holds_alternative<Kind>(with_bad_domain));
    EXPECT_EQ(std::get<Kind>(with_bad_domain), Kind::InvalidCharacter);
}

TEST(ValidateAddressMends, NormalizedIpv6LiteralKeepsItsTag) {
    const auto got = validate_address("x@[IPv6:FE80::1]", true);
    ASSERT_TRUE(std::holds_alternative<ValidatedAddress>(got));
    const std::string normalized(std::get<ValidatedAddress>(got).normalized());
    EXPECT_EQ(normalized, "x@[IPv6:fe80::1]");
    EXPECT_TRUE(std::holds_alternative<ValidatedAddress>(validate_address(normalized, true)));
}

TEST(ValidateAddressMends, EncodedDomainOverTheLimitIsTooLong) {
    // 249 bytes as written; each label grows by Punycode to 56 bytes, 284 in all.
    const std::string label = repeat("a", 47) + "\u00fc";
    const std::string domain = label + "." + label + "." + label + "." + label + "." + label;
    ASSERT_LE(domain.size(), 253u);
    const auto got = validate_address("user@" + domain, true);
    ASSERT_TRUE(std::holds_alternative<Kind>(got));
    EXPECT_EQ(std::get<Kind>(got), Kind::DomainTooLong);
}

// Texts assembled from pieces that stress every rule: no outcome may be Invalid, nothing
// may throw, every record keeps its invariants, and its normalized form is accepted again
// with the same normalized form.
TEST(ValidateAddressProperty, RecordsAreSelfConsistent) {
    const std::vector<std::string_view> pieces = {
        "a", "Z", "9", ".", "..", "@", " ", "\t", "(", "\"", "-", "_", "`", "\u00a0",
        "\u3000", "\u200b", "\ufeff", "\u00e9", "e\u0301", "\u037e", "\u212a", "\u1fef",
        "\u0085", "\u00fc", "\u3002", "\u05d0", "[", "]", "IPv6:", "::", "1.2.3.4", "F",
        "xn--", "com", "\u4e00", std::string_view("\0", 1)};
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string address;
        const std::size_t count = next() % 12;
        for (std::size_t i = 0; i < count; ++i) address += pieces[next() % pieces.size()];
        if (next() % 2) address = "u" + address + "@b\u00fccher.de";
        for (bool allow : {true, false}) {
            const auto got = validate_address(address, allow);
            if (const auto* kind = std::get_if<Kind>(&got)) {
                ASSERT_NE(*kind, Kind::Invalid) << address;
                continue;
            }
            const ValidatedAddress& record = std::get<ValidatedAddress>(got);
            ASSERT_EQ(std::string(record.original()),
                      std::string(record.local_part()) + "@" + std::string(record.domain()));
            ASSERT_GE(record.local_part().size(), 1u);
            ASSERT_LE(record.local_part().size(), 64u);
            const auto again = validate_address(record.normalized(), true);
            ASSERT_TRUE(std::holds_alternative<ValidatedAddress>(again))
                << address << " normalized to " << record.normalized();
            EXPECT_EQ(std::get<ValidatedAddress>(again).normalized(), record.normalized());
        }
    }
}

}  // namespace
