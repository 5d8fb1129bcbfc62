/*
 * Checks the outcome of address validation: the kind given on refusal, the fields of the record
 * given on acceptance, and how the caller's storage is used. Tables of rows feed parameterized
 * tests, while generated addresses look for combinations that the tables do not hold. The later
 * tests compare two roads to one answer, the quick check against the general rules or a str's code
 * units against its UTF-8 form, by turning each outcome into text with describe(). Those
 * comparisons show agreement only; the right answers are pinned by the kind and record tables at
 * the start.
 */
#include "validator/validate_address.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "case_name.h"
#include "code_unit_forms.h"
#include "in_place_outcome.h"
#include "internal_fault.h"
#include "repeated_text.h"
#include "validator/address_routes.h"
#include "validator/trim_whitespace.h"

namespace {

using quillet::testing_support::repeat;

using quillet::RecordStorage;
using quillet::validate_address;
using quillet::validate_address_by_general_rules;
using quillet::ValidatedAddress;
using Kind = quillet::ValidationErrorKind;

// ---------------------------------------------------------------------------------------
// Which kind, if any: each kind, and the order in which the rules are tried.

struct KindCase {
    // An owning string, because many rows are built at run time with repeat(), and a view of such
    // a temporary would dangle once the table is made. It also carries its length, which lets a
    // row hold a NUL byte.
    std::string address;
    bool allow_smtputf8;
    std::optional<Kind> expected;  // nothing: accepted
    std::string why;
};

// googletest finds this overload by argument-dependent lookup when it prints a row, so a report
// shows the why text instead of a dump of the struct.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.why; }

class ValidateAddressKinds : public testing::TestWithParam<KindCase> {};

TEST_P(ValidateAddressKinds, Outcome) {
    const KindCase& c = GetParam();
    const auto got = validate_address(c.address, c.allow_smtputf8);
    if (c.expected) {
        // The message after << is evaluated only when the assertion fails, which is exactly when
        // the variant holds a record. So std::get in it does not throw, and on a passing run it is
        // not reached at all.
        ASSERT_TRUE(std::holds_alternative<Kind>(got))
            << c.why << ": accepted as " << std::get<ValidatedAddress>(got).normalized();
        // ASSERT_TRUE has already left the test if the address was accepted, so this std::get
        // finds a Kind.
        EXPECT_EQ(std::get<Kind>(got), *c.expected) << c.why;
    } else {
        EXPECT_TRUE(std::holds_alternative<ValidatedAddress>(got))
            << c.why << ": refused with " << std::get<Kind>(got);
    }
}

// Many rows break two rules at once, so their expected kind fixes the order in which the rules are
// tried; reordering the rules changes these answers. The U+0958 rows rest on NFC splitting that
// letter into two code points, from 3 bytes to 6: 21 of them grow from 63 to 126 bytes, while 10
// of them plus "abcd" make 60 + 4 = 64 and just fit. The DEL row splits its literal because the
// escape would otherwise take in the 'b' as a hex digit. The NUL row passes its length, 15, since
// a plain literal would end at the NUL.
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
    {"a\x7f"
     "b@example.com",
     true, Kind::InvalidCharacter, "DEL"},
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
    {"e\u0301\u200b@example.com", true, Kind::InvalidCharacter,
     "forbidden after a mark NFC composes"},
    {"\u0316\u0334\u00850@example.com", true, Kind::InvalidCharacter,
     "forbidden after marks out of canonical order"},
    {repeat("a", 62) + "\u0085@example.com", true, Kind::InvalidCharacter,
     "C1 control ending a 64-byte local part"},
    {repeat("a", 20) + "..b@b\u00fccher.de", true, Kind::ConsecutiveDots,
     "'..' in a long ASCII local part before an IDN domain"},
    // Domain kinds come back unchanged.
    {"user@", true, Kind::InvalidDomain, "empty domain"},
    {"user@localhost", true, Kind::InvalidDomain, "single-label domain"},
    {"user@example..com", true, Kind::ConsecutiveDots, "empty domain label"},
    {"user@exa_mple.com", true, Kind::InvalidCharacter, "underscore in the domain"},
    {"user@" + repeat("a.", 127), true, Kind::DomainTooLong, "254-byte domain"},
    {"user@[IPv6:1::2::3]", true, Kind::InvalidDomain, "bad IPv6 literal"},
};

// The last argument makes the test name from the row's why text. googletest requires the names
// within one instantiation to be unique, so give a new row a why of its own.
INSTANTIATE_TEST_SUITE_P(Rows, ValidateAddressKinds, testing::ValuesIn(kKindRows),
                         quillet::testing_support::named_by<&KindCase::why>);

// ---------------------------------------------------------------------------------------
// The six fields of the record.

struct RecordCase {
    // The input as the caller passes it, surrounding whitespace included; the expected original
    // below is the trimmed text.
    std::string address;
    bool allow_smtputf8;
    // The expected texts. The first three keep the spelling of the input, and the last two hold
    // the normalized address and the ASCII domain, which can differ from each other: the IPv6 row
    // lowers the hex digits in normalized but not in ascii_domain.
    std::string original, local_part, domain, normalized, ascii_domain;
    bool smtputf8;
    std::string why;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.why; }

class ValidateAddressRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(ValidateAddressRecord, Fields) {
    const RecordCase& c = GetParam();
    const auto got = validate_address(c.address, c.allow_smtputf8);
    // A refusal ends the test here; the std::get that follows would otherwise throw and hide which
    // kind was returned.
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

// The last row has a local part of 2 * 32 = 64 bytes, the most allowed, and a domain of 3 * 60 + 2
// = 182, so the trimmed original is 64 + 1 + 182 = 247 bytes. By the sum used in the storage test
// below, its record takes 2 * 247 + 182 = 676 bytes of text.
const std::vector<RecordCase> kRecordRows = {
    {" user@B\u00fccher.DE ", true, "user@B\u00fccher.DE", "user", "B\u00fccher.DE",
     "user@xn--bcher-kva.de", "xn--bcher-kva.de", false, "IDN domain, trimmed"},
    {"User.Name@Example.COM", true, "User.Name@Example.COM", "User.Name", "Example.COM",
     "User.Name@example.com", "example.com", false, "local case kept, domain lowered"},
    {"e\u0301@example.com", true, "e\u0301@example.com", "e\u0301", "example.com",
     "\u00e9@example.com", "example.com", true, "combining accent composed by NFC"},
    {"\u212a@example.com", true, "\u212a@example.com", "\u212a", "example.com", "K@example.com",
     "example.com", true, "Kelvin sign becomes an accepted 'K'"},
    {"J\u00f6rg@\u4f8b\u3002\u4e2d\u56fd", true, "J\u00f6rg@\u4f8b\u3002\u4e2d\u56fd", "J\u00f6rg",
     "\u4f8b\u3002\u4e2d\u56fd", "J\u00f6rg@xn--fsq.xn--fiqs8s", "xn--fsq.xn--fiqs8s", true,
     "both parts non-ASCII"},
    {"x@[192.0.2.1]", true, "x@[192.0.2.1]", "x", "[192.0.2.1]", "x@[192.0.2.1]", "[192.0.2.1]",
     false, "IPv4 literal as written"},
    {"x@[IPv6:2001:DB8::AbC]", true, "x@[IPv6:2001:DB8::AbC]", "x", "[IPv6:2001:DB8::AbC]",
     "x@[IPv6:2001:db8::abc]", "[IPv6:2001:DB8::AbC]", false,
     "IPv6 literal: hex lowered in normalized only, tag kept"},
    {"john.smith@example.com", true, "john.smith@example.com", "john.smith", "example.com",
     "john.smith@example.com", "example.com", false, "nothing to change"},
    {"u@XN--BCHER-KVA.De", true, "u@XN--BCHER-KVA.De", "u", "XN--BCHER-KVA.De",
     "u@xn--bcher-kva.de", "xn--bcher-kva.de", false, "ACE label in capitals goes through IDNA"},
    {"\t" + repeat("Ab", 32) + "@" + repeat("Cd.", 60) + "Ef\n", true,
     repeat("Ab", 32) + "@" + repeat("Cd.", 60) + "Ef", repeat("Ab", 32), repeat("Cd.", 60) + "Ef",
     repeat("Ab", 32) + "@" + repeat("cd.", 60) + "ef", repeat("cd.", 60) + "ef", false,
     "texts longer than the record's inline buffer"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ValidateAddressRecord, testing::ValuesIn(kRecordRows),
                         quillet::testing_support::named_by<&RecordCase::why>);

// The record is written in place, into its inline buffer or into one allocation: texts
// ending just inside, exactly at and just beyond the inline buffer must all come back whole.
TEST(ValidateAddressRecordStorage, TextsAroundTheInlineBuffer) {
    // One byte short of the capacity, exactly at it, and one byte over: the three totals where an
    // off-by-one in choosing between the buffer and an allocation would show.
    for (const int excess : {-1, 0, 1}) {
        const std::size_t total = ValidatedAddress::kInlineCapacity + excess;
        // The texts of local "@" domain take 2 * (local + 1 + domain) + domain bytes: pick the
        // domain by parity, then the local part fills the rest.
        const std::string domain = (total - 2) % 2 == 1 ? "Example.com" : "Example.co";
        // Solves total = 2 * (local + 1 + domain) + domain for the local part. With a total of
        // 128, 126 is even, so the 10-byte domain is picked and the local part is (126 - 30) / 2 =
        // 48; indeed 2 * 59 + 10 = 128. The wrong parity would lose a byte in the division. The
        // result must also lie between 1 and 64, or the address is refused, so a change of the
        // inline capacity may call for another domain length here.
        const std::string local = repeat("u", static_cast<int>(total - 2 - 3 * domain.size()) / 2);
        const std::string address = local + "@" + domain;
        const auto got = validate_address(address, true);
        ASSERT_TRUE(std::holds_alternative<ValidatedAddress>(got)) << address;
        const ValidatedAddress& record = std::get<ValidatedAddress>(got);
        // Confirms that the record counts its bytes as the sum above assumes. The original and the
        // normalized text take local + 1 + domain each and the ASCII domain is added once, while
        // the local part and the domain add nothing of their own. If that layout changed, the
        // three addresses would no longer straddle the capacity, and this line would tell.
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
    // "localhost" by itself gives InvalidDomain, as the kind table shows, so this answer can only
    // come from the local part being judged first.
    EXPECT_EQ(std::get<Kind>(with_bad_domain), Kind::InvalidCharacter);
}

// Only the hex digits are lowered: FE80 becomes fe80 and the "IPv6:" tag keeps its capitals. The
// second call then checks that the normalized text is still read as an address literal.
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
    // Five labels of 47 + 2 = 49 bytes and four dots make the 249 bytes. Each label also stays
    // within 63 bytes once encoded, so the length of the whole domain is what breaks the limit,
    // not that of one label.
    const std::string domain = label + "." + label + "." + label + "." + label + "." + label;
    // Guards the premise of the test: if the written form were over 253 bytes already, the refusal
    // would say nothing about measuring the encoded form.
    ASSERT_LE(domain.size(), 253u);
    const auto got = validate_address("user@" + domain, true);
    ASSERT_TRUE(std::holds_alternative<Kind>(got));
    EXPECT_EQ(std::get<Kind>(got), Kind::DomainTooLong);
}

// Texts assembled from pieces that stress every rule: no outcome may be Invalid, nothing
// may throw, every record keeps its invariants, and its normalized form is accepted again
// with the same normalized form.
TEST(ValidateAddressProperty, RecordsAreSelfConsistent) {
    // Each piece is well-formed UTF-8 by itself, so any sequence of them is too; ill-formed text
    // may make validate_address throw and would end this test. Some pieces turn into ASCII under
    // NFC: U+037E into ';', U+212A into 'K' and U+1FEF into a backtick. The NUL piece gives its
    // length, since a view made from the bare literal would be empty.
    const std::vector<std::string_view> pieces = {
        "a",       "Z",      "9",      ".",      "..",     "@",
        " ",       "\t",     "(",      "\"",     "-",      "_",
        "`",       "\u00a0", "\u3000", "\u200b", "\ufeff", "\u00e9",
        "e\u0301", "\u037e", "\u212a", "\u1fef", "\u0085", "\u00fc",
        "\u3002",  "\u05d0", "[",      "]",      "IPv6:",  "::",
        "1.2.3.4", "F",      "xn--",   "com",    "\u4e00", std::string_view("\0", 1)};
    // A fixed starting state, so each run builds the same addresses and a failure can be repeated.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator modulo 2^32 repeat quickly: with this odd multiplier and odd
        // increment the lowest bit simply alternates. Since the callers take small remainders such
        // as next() % 2, the lowest eight bits are dropped first.
        return state >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string address;
        // From 0 to 11 pieces; with none the address stays empty unless it is wrapped below.
        const std::size_t count = next() % 12;
        for (std::size_t i = 0; i < count; ++i) address += pieces[next() % pieces.size()];
        // Random pieces rarely form a valid domain, so about half of the texts get a good one, and
        // a first letter that keeps dots and whitespace off the front. The pieces then act on the
        // local part: "9" and "." give "u9." before the '@', a trailing dot.
        if (next() % 2) address = "u" + address + "@b\u00fccher.de";
        for (bool allow : {true, false}) {
            const auto got = validate_address(address, allow);
            if (const auto* kind = std::get_if<Kind>(&got)) {
                ASSERT_NE(*kind, Kind::Invalid) << address;
                continue;
            }
            const ValidatedAddress& record = std::get<ValidatedAddress>(got);
            // The original is compared with the parts rather than with the input, because trimming
            // may have removed whitespace around the address.
            ASSERT_EQ(std::string(record.original()),
                      std::string(record.local_part()) + "@" + std::string(record.domain()));
            ASSERT_GE(record.local_part().size(), 1u);
            ASSERT_LE(record.local_part().size(), 64u);
            // SMTPUTF8 is allowed here whatever the first call was given, since a record accepted
            // with it may have a normalized local part that is still non-ASCII and would be
            // refused without it.
            const auto again = validate_address(record.normalized(), true);
            ASSERT_TRUE(std::holds_alternative<ValidatedAddress>(again))
                << address << " normalized to " << record.normalized();
            // Normalizing a second time must change nothing, so that two addresses can be compared
            // by their normalized forms.
            EXPECT_EQ(std::get<ValidatedAddress>(again).normalized(), record.normalized());
        }
    }
}

// ---------------------------------------------------------------------------------------
// A typical plain-ASCII address is settled by one masked check before the general rules; it
// must give the record the general rules give, and leave everything else to them.

std::string describe(const quillet::Outcome<ValidatedAddress>& outcome) {
    if (const auto* kind = std::get_if<Kind>(&outcome)) {
        // The generated-address test below relies on this prefix: it tells refusals from records
        // by a leading "kind" and looks up "kind N" in the set it collects. Change both together.
        return "kind " + std::to_string(static_cast<int>(*kind));
    }
    const ValidatedAddress& r = std::get<ValidatedAddress>(outcome);
    // The record's texts and its flag go into one string, so a single comparison covers them all
    // and a mismatch prints both records side by side. The last field is '8' when smtputf8 is set
    // and 'a' when it is not.
    return "record [" + std::string(r.original()) + "|" + std::string(r.local_part()) + "|" +
           std::string(r.domain()) + "|" + std::string(r.normalized()) + "|" +
           std::string(r.ascii_domain()) + "|" + (r.smtputf8() ? "8" : "a") + "]";
}

// Compares the two roads with SMTPUTF8 allowed and not allowed. A failed ASSERT_EQ returns only
// from this function, so a caller that loops must ask HasFatalFailure() to stop.
void expect_same_as_general_rules(const std::string& address) {
    for (const bool allow : {true, false}) {
        ASSERT_EQ(describe(validate_address(address, allow)),
                  describe(validate_address_by_general_rules(address, allow)))
            << "address: \"" << address << "\"";
    }
}

struct PlainCase {
    std::string address;
    std::string why;
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.why; }

class ValidateAddressPlainCheck : public testing::TestWithParam<PlainCase> {};

TEST_P(ValidateAddressPlainCheck, SameOutcomeAsTheGeneralRules) {
    expect_same_as_general_rules(GetParam().address);
}

// No row states an expected outcome, since the general rules supply it; a new row needs only an
// address that sits near an edge of the quick check. In the row of 62 letters, the local part, the
// '@' and the one-letter domain make 62 + 1 + 1 = 64 bytes, so the '@' stands next to last.
const std::vector<PlainCase> kPlainRows = {
    {"a@b.co", "shortest texts: local part and '@' under four bytes"},
    {"abc@b.co", "local part and '@' of exactly four bytes"},
    {"abcdefg@ab.c", "local part and '@' of eight bytes, domain under eight"},
    {"john.smith42@Example.COM", "upper case lowered across a whole word and its tail"},
    {"J@EXAMPLE.ORG", "upper-case domain of exactly eight bytes"},
    {repeat("a", 50) + "@example.com", "64 bytes: the longest the check takes"},
    {repeat("a", 51) + "@example.com", "65 bytes: left to the general rules"},
    {repeat("a", 62) + "@b", "longest local part the check can see, one-label domain"},
    {"u@ab--cd.com", "hyphens in the third and fourth places: maybe an ACE label"},
    {"u@a--b.com", "doubled hyphen elsewhere stays on the check"},
    {"u@xn--bcher-kva.de", "ACE label decoded by IDNA"},
    {"u@XN--BCHER-KVA.DE", "ACE label in capitals"},
    {"u@xn--zz.de", "invalid Punycode"},
    {"u@example.123", "numeric top-level label after a letter label"},
    {"u@123.456", "digits and dots only"},
    {"u@1.b", "one-letter top-level label"},
    {"u@-a.com", "label starting with a hyphen"},
    {"u@a-.com", "label ending with a hyphen"},
    {"u@a.-com", "last label starting with a hyphen"},
    {"u@.a.com", "empty first label"},
    {"u@a..com", "empty inner label"},
    {"u@a.com.", "empty last label"},
    {"u@localhost", "single label"},
    {"u@", "empty domain"},
    {"@a.com", "empty local part"},
    {".u@a.com", "leading dot"},
    {"u.@a.com", "trailing dot"},
    {"u..v@a.com", "doubled dot"},
    {"u@@a.com", "two '@' together"},
    {"u@a.com@b.com", "second '@' in the domain"},
    {"u v@a.com", "space inside"},
    {" u@a.com", "leading space: trimmed first"},
    {"u@a.com\t", "trailing tab: trimmed first"},
    {"u@a_b.com", "underscore in a label"},
    {"u@[1.2.3.4]", "address literal"},
    {"!#$%&'*+-/=?^_`{|}~@a.com", "every symbol in the local part"},
    {"u@b\u00fccher.de", "non-ASCII domain"},
    {"\u00fc@a.com", "non-ASCII local part"},
    {std::string("u\0@a.com", 8), "NUL byte"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ValidateAddressPlainCheck, testing::ValuesIn(kPlainRows),
                         quillet::testing_support::named_by<&PlainCase::why>);

// ---------------------------------------------------------------------------------------
// Given the code units of the str an address was encoded from, the local-part pass and the
// domain's conversion read them instead of the UTF-8: they must find their parts' first and
// last code points wherever trimming and the local part's characters put them.

struct CodeUnitCase {
    std::string address;
    std::string why;
};

void PrintTo(const CodeUnitCase& c, std::ostream* out) { *out << c.why; }

class ValidateAddressWithCodeUnits : public testing::TestWithParam<CodeUnitCase> {};

TEST_P(ValidateAddressWithCodeUnits, SameOutcomeAsFromTheTextAlone) {
    const std::string& address = GetParam().address;
    const auto forms = quillet::testing_support::code_unit_forms(address);
    ASSERT_TRUE(forms.has_value());
    // The callback is generic because the type of the units differs from one width to the next. An
    // ASSERT inside such a callback leaves only the callback, not the test.
    quillet::testing_support::for_each_form(*forms, [&](auto units, const char* width) {
        const quillet::unicode::CodeUnitText text(units);
        for (const bool allow : {true, false}) {
            // Both sides call the general rules, and the pointer to the units is the only
            // difference between them, so a mismatch must come from reading the units.
            EXPECT_EQ(describe(validate_address_by_general_rules(address, allow, &text)),
                      describe(validate_address_by_general_rules(address, allow)))
                << width << ", allow_smtputf8 " << allow;
        }
    });
}

const std::vector<CodeUnitCase> kCodeUnitRows = {
    {"u@b\u00fccher.de", "ASCII local part"},
    {"j\u00f6rg@b\u00fccher.de", "two-byte character before the '@'"},
    {"\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a", "three-byte characters on both sides"},
    {"\U0001D49Cser@b\u00fccher.de", "four-byte character before the '@'"},
    {" \u00a0j\u00f6rg@b\u00fccher.de\u00a0 ", "trimmed one- and two-byte whitespace"},
    {"\u3000u@\u4f8b\u5b50.\u5e7f\u544a\u3000\u3000", "trimmed three-byte whitespace"},
    {"u@\u4f8b\u5b50\u3002\u5e7f\u544a", "ideographic full stop as the dot"},
    {"u@b\u00fccher.de\u200b", "a trailing zero width space is no whitespace"},
    {"u@\u0661\u0662.\u0627\u0628", "right-to-left labels"},
    {"j\u00f6rg@xn--bcher-kva.de", "ACE domain after a non-ASCII local part"},
    {"j\u00f6rg@[1.2.3.4]", "address literal"},
    {"j\u00f6rg@b\u00fccher", "single label"},
    {"j\u00f6rg@", "empty domain"},
    {"j\u00f6..rg@b\u00fccher.de", "local part refused before the domain"},
    {"e\u0301@b\u00fccher.de", "local part that NFC shortens by a code point"},
    {"u@" + repeat("b\u00fccher.", 32) + "de", "domain over the limit as written"},
    {repeat("a", 20) + "@b\u00fccher.de", "long ASCII local part"},
    {repeat("\u00e9", 32) + "@b\u00fccher.de", "64-byte local part of two-byte letters"},
    {"a(b@b\u00fccher.de", "refused character"},
    {"\U0001D49Cser\u200b@b\u00fccher.de", "forbidden point after a four-byte character"},
    {"\u0958@b\u00fccher.de", "local part that NFC lengthens"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ValidateAddressWithCodeUnits, testing::ValuesIn(kCodeUnitRows),
                         quillet::testing_support::named_by<&CodeUnitCase::why>);

// ---------------------------------------------------------------------------------------
// Given a str's code units instead of its UTF-8, validate_address judges in place what it
// can and writes the UTF-8 form for the general rules otherwise: by either road, the outcome
// of the UTF-8 form.

enum class Route { InPlace, General };

struct UnitRouteCase {
    std::string address;
    Route route;  // the road the units take with allow_smtputf8 true
    std::string why;
};

void PrintTo(const UnitRouteCase& c, std::ostream* out) { *out << c.why; }

class ValidateAddressFromCodeUnits : public testing::TestWithParam<UnitRouteCase> {};

TEST_P(ValidateAddressFromCodeUnits, SameOutcomeAsTheUtf8Form) {
    const UnitRouteCase& row = GetParam();
    const auto forms = quillet::testing_support::code_unit_forms(row.address);
    ASSERT_TRUE(forms.has_value());
    quillet::testing_support::for_each_form(*forms, [&](auto units, const char* width) {
        const quillet::unicode::CodeUnitText text(units);
        // The row takes the road it names, so that the table covers both.
        EXPECT_EQ(quillet::testing_support::in_place_outcome(text, true).has_value(),
                  row.route == Route::InPlace)
            << width;
        for (const bool allow : {true, false}) {
            const auto got = validate_address(text, allow);
            // From code units the result is an optional around the outcome, and it is empty when
            // the units have no UTF-8 form. These units come from a UTF-8 row, so an outcome must
            // be there before it is dereferenced.
            ASSERT_TRUE(got.has_value()) << width << ", allow_smtputf8 " << allow;
            EXPECT_EQ(describe(*got), describe(validate_address(row.address, allow)))
                << width << ", allow_smtputf8 " << allow;
        }
    });
}

// A domain may be refused on the in-place road, as the rows for a single label, bad Punycode and
// an overlong domain show. Whitespace to trim, an address literal, a local part that breaks a rule
// or one that NFC would change goes to the general rules. The local part of 33 two-byte letters is
// 66 bytes but only 33 units, so its limit has to be counted in UTF-8 bytes.
const std::vector<UnitRouteCase> kUnitRouteRows = {
    {"user@example.com", Route::InPlace, "plain ASCII, which UTF-8 settles in one pass"},
    {"John.Smith@Example.COM", Route::InPlace, "plain ASCII with upper case"},
    {"user@localhost", Route::InPlace, "plain ASCII refused by the domain"},
    {"j\u00f6rg@example.com", Route::InPlace, "non-ASCII local part"},
    {"u@b\u00fccher.de", Route::InPlace, "internationalized domain"},
    {"\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a", Route::InPlace, "three-byte characters"},
    {"\U0001D49Cser@b\u00fccher.de", Route::InPlace, "four-byte character"},
    {"j\u00f6rg@b\u00fccher", Route::InPlace, "single label refused in place"},
    {"j\u00f6rg@xn--zz.de", Route::InPlace, "invalid Punycode refused in place"},
    {" j\u00f6rg@b\u00fccher.de\u00a0", Route::General, "whitespace to trim"},
    {repeat("\t", 300) + "j\u00f6rg@b\u00fccher.de", Route::General,
     "whitespace beyond the room on the stack"},
    {repeat("\u3000", 300) + "u@b\u00fccher.de", Route::General,
     "three-byte whitespace beyond the room on the stack"},
    {"e\u0301@b\u00fccher.de", Route::General, "local part not in NFC"},
    {"\u0958@b\u00fccher.de", Route::General, "local part that NFC lengthens"},
    {"j\u00f6rg@[1.2.3.4]", Route::General, "address literal"},
    {"j\u00f6rg@[IPv6:::1]", Route::General, "IPv6 literal"},
    {"j\u00f6..rg@b\u00fccher.de", Route::General, "doubled dot"},
    {".j\u00f6rg@b\u00fccher.de", Route::General, "leading dot"},
    {"j\u00f6rg@@b\u00fccher.de", Route::General, "two '@'"},
    {"j\u00f6rg.b\u00fccher.de", Route::General, "no '@'"},
    {"@b\u00fccher.de", Route::General, "empty local part"},
    {"\u00a0\u3000", Route::General, "whitespace only"},
    {"u\u200b@b\u00fccher.de", Route::General, "forbidden code point"},
    {"a(\u00f6@b\u00fccher.de", Route::General, "refused ASCII character"},
    {repeat("\u00e9", 33) + "@b\u00fccher.de", Route::General, "local part over 64 bytes"},
    {"u@" + repeat("b\u00fccher.", 32) + "de", Route::InPlace, "domain over the limit"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ValidateAddressFromCodeUnits, testing::ValuesIn(kUnitRouteRows),
                         quillet::testing_support::named_by<&UnitRouteCase::why>);

// Addresses built from pieces that sit on the edges of the check's rules, at lengths around
// its 64-byte limit. Half of them use only pieces that keep an address plain, so that many
// are accepted; the other half mix in pieces that break a rule or need the general rules.
std::string make_ascii_address(std::mt19937& random) {
    // Static, so the piece lists are built once and not for each of the thousands of addresses.
    static const std::vector<std::string> kPlainLocal = {"a", "Z", "9", "x.y", "-", "_", "+"};
    static const std::vector<std::string> kOtherLocal = {".", "..", "~", "'",    " ",
                                                         "(", "\"", "@", "\x7f", "\t"};
    static const std::vector<std::string> kPlainDomain = {"a", "B", "7", "com", "-", "a.", "Q."};
    static const std::vector<std::string> kOtherDomain = {
        ".", "..", "--", "xn--", "XN--", "ab--", "_", "@", " ", "[", "]", "123", "0", "\x01"};
    const bool plain_only = random() % 2 == 0;
    auto pick = [&](const std::vector<std::string>& plain, const std::vector<std::string>& other) {
        // In the mixed half, about one pick in three takes a piece from the other list, so that a
        // short address often breaks just one rule and the kinds stay varied.
        const bool take_other = !plain_only && random() % 3 == 0;
        const std::vector<std::string>& from = take_other ? other : plain;
        return from[random() % from.size()];
    };
    std::string local;
    // Mostly up to 7 pieces, but one time in four up to 39, which at up to 3 bytes a piece carries
    // the local part past its 64-byte limit. Zero pieces leave it empty.
    const std::size_t local_pieces = random() % 4 == 0 ? random() % 40 : random() % 8;
    for (std::size_t i = 0; i < local_pieces; ++i) local += pick(kPlainLocal, kOtherLocal);
    std::string domain;
    const std::size_t domain_pieces = random() % 4 == 0 ? random() % 30 : random() % 8;
    for (std::size_t i = 0; i < domain_pieces; ++i) domain += pick(kPlainDomain, kOtherDomain);
    // A last label of letters makes acceptance far more likely. After an empty domain it instead
    // gives ".com", whose first label is empty.
    if (random() % 2 == 0) domain += ".com";
    std::string address = local + "@" + domain;
    // A leading space has to be trimmed, so even an address of plain pieces then needs the general
    // rules.
    if (random() % 16 == 0) address = " " + address;
    return address;
}

// A plain TEST that shares its suite name with the parameterized fixture above; the parameterized
// tests are registered under the "Rows/" prefix, so the two do not clash.
TEST(ValidateAddressPlainCheck, AgreesWithTheGeneralRulesOnGeneratedAddresses) {
    // The standard fixes the output of mt19937 for a given seed, and the generator draws with %
    // instead of a library distribution, whose results may differ between implementations. The
    // same addresses therefore come up everywhere, and the counts checked at the end are stable.
    std::mt19937 random(20261215);
    std::set<std::string> outcomes;
    std::size_t accepted_plain = 0;
    for (int round = 0; round < 30000; ++round) {
        const std::string address = make_ascii_address(random);
        expect_same_as_general_rules(address);
        // Stops at the first address on which the two roads differ instead of reporting thousands
        // of them.
        if (HasFatalFailure()) return;
        const auto got = validate_address(address, true);
        const std::string seen = describe(got);
        // Accepted records all collapse into one entry, so the set stays as small as the number of
        // kinds.
        outcomes.insert(seen.starts_with("kind") ? seen : "accepted");
        // The length is that of the address as generated, before any trimming.
        if (!seen.starts_with("kind") && address.size() <= 64) ++accepted_plain;
    }
    // The generator must reach acceptance on both sides of the length limit, and the kinds
    // of the local and domain rules.
    EXPECT_GT(accepted_plain, 1000u);
    // MissingAt is left out because the generator always puts an '@' between the parts.
    // DomainTooLong is out of reach too: 29 pieces of at most 4 bytes plus ".com" make 120 bytes,
    // far below the limit of 253.
    for (const Kind kind : {Kind::Empty, Kind::TooManyAt, Kind::LeadingDot, Kind::TrailingDot,
                            Kind::ConsecutiveDots, Kind::InvalidCharacter, Kind::InvalidDomain}) {
        EXPECT_TRUE(outcomes.contains("kind " + std::to_string(static_cast<int>(kind))))
            << static_cast<int>(kind);
    }
}

// ---------------------------------------------------------------------------------------
// Ill-formed UTF-8, which no str gives: a local-part rule may still refuse it, and otherwise
// normalizing reports the fault; it never becomes a record.

TEST(ValidateAddressIllFormed, RefusedOrReportedNeverAccepted) {
    // Gives the kind of a refusal and nullopt for an accepted address; an exception passes through
    // to the caller.
    const auto kind_of = [](std::string_view address) {
        const auto got = validate_address(address, true);
        return std::holds_alternative<Kind>(got) ? std::optional(std::get<Kind>(got))
                                                 : std::nullopt;
    };
    // E2 opens a three-byte sequence, but C2 cannot continue it. The C2 85 that follows is U+0085,
    // a forbidden control, and must be found although the byte before it is broken.
    EXPECT_EQ(kind_of("\xe2\xc2\x85@example.com"), Kind::InvalidCharacter);
    EXPECT_EQ(kind_of("\xff..a@example.com"), Kind::ConsecutiveDots);
    // C3 calls for a continuation byte and '(' is not one; the '(' must still be seen as a refused
    // character and not swallowed as part of a sequence.
    EXPECT_EQ(kind_of("a\xc3(@example.com"), Kind::InvalidCharacter);
    // Nothing here breaks a rule that is tried before normalization, so the stray byte gets as far
    // as NFC and is reported as a fault instead of a kind.
    EXPECT_THROW(validate_address("a\xff@example.com", true), quillet::InternalFault);
    EXPECT_THROW(validate_address(repeat("a", 40) + "\xc3@example.com", true),
                 quillet::InternalFault);
}

// ---------------------------------------------------------------------------------------
// The caller's storage is asked for once, and only for an accepted address.

struct CountingStorage {
    // Raw bytes with the size and alignment of a record: no record exists here until
    // validate_address constructs one, and nothing destroys it automatically.
    alignas(ValidatedAddress) unsigned char room[sizeof(ValidatedAddress)];
    bool give_room = true;
    int requests = 0;

    RecordStorage storage() {
        // The lambda captures nothing, so it converts to a plain function pointer, and the object
        // travels as the context pointer. The CountingStorage must therefore stay alive and in
        // place while the returned RecordStorage is in use.
        return {[](void* context) -> void* {
                    auto* self = static_cast<CountingStorage*>(context);
                    ++self->requests;
                    return self->give_room ? self->room : nullptr;
                },
                this};
    }
};

TEST(ValidateAddressStorage, RecordIsBuiltInTheStorageGiven) {
    // One plain address and one that needs the general rules.
    for (const std::string address : {"user@Example.com", " J\u00f6rg@b\u00fccher.de"}) {
        CountingStorage place;
        const auto got = validate_address(address, true, place.storage());
        // With storage given, success is a pointer to the record and not the record itself.
        ASSERT_TRUE(std::holds_alternative<ValidatedAddress*>(got)) << address;
        ValidatedAddress* record = std::get<ValidatedAddress*>(got);
        EXPECT_EQ(static_cast<void*>(record), static_cast<void*>(place.room)) << address;
        EXPECT_EQ(place.requests, 1) << address;
        EXPECT_EQ(record->original(), quillet::trim_whitespace(address));
        // The record was constructed in raw bytes, so its destructor has to be called by hand;
        // without this, an allocation made for long texts would leak.
        record->~ValidatedAddress();
    }
}

// One refusal from the domain, one from the local part and one for an empty address: storage may
// be asked for only after all the rules have passed.
TEST(ValidateAddressStorage, RejectedAddressNeverAsksForStorage) {
    for (const std::string address : {"user@localhost", "a..b@example.com", ""}) {
        CountingStorage place;
        const auto got = validate_address(address, true, place.storage());
        EXPECT_TRUE(std::holds_alternative<Kind>(got)) << address;
        EXPECT_EQ(place.requests, 0) << address;
    }
}

TEST(ValidateAddressStorage, StorageWithoutRoomGivesNoRecord) {
    for (const std::string address : {"user@example.com", "j\u00f6rg@example.com"}) {
        CountingStorage place;
        place.give_room = false;
        const auto got = validate_address(address, true, place.storage());
        // A lack of room is told apart from a refusal: the variant still holds the pointer
        // alternative, but the pointer is null. The single request also shows that it is not tried
        // again.
        ASSERT_TRUE(std::holds_alternative<ValidatedAddress*>(got)) << address;
        EXPECT_EQ(std::get<ValidatedAddress*>(got), nullptr) << address;
        EXPECT_EQ(place.requests, 1) << address;
    }
}

// A unit that is a lone surrogate, wherever it lies, leaves a str with no UTF-8 form: no
// outcome, and no storage asked for.
TEST(ValidateAddressFromCodeUnits, LoneSurrogateHasNoOutcome) {
    const std::vector<std::u16string> addresses = {
        u"\xd800@b\u00fccher.de",
        u"j\u00f6rg@b\u00fccher.de\xdfff",
        u" j\u00f6rg\xdc00@b\u00fccher.de",
        u"\xd800",
        std::u16string(300, u'\t') + u"j\u00f6rg@b\xdbff\u00fccher.de",
    };
    for (const std::u16string& address : addresses) {
        const std::vector<std::uint16_t> ucs2(address.begin(), address.end());
        const std::vector<std::uint32_t> ucs4(address.begin(), address.end());
        // The texts are views into ucs2 and ucs4, which outlive the loop. Each 16-bit unit becomes
        // one 32-bit unit, so the surrogate stays alone at both widths.
        for (const quillet::unicode::CodeUnitText& text :
             {quillet::unicode::CodeUnitText(std::span<const std::uint16_t>(ucs2)),
              quillet::unicode::CodeUnitText(std::span<const std::uint32_t>(ucs4))}) {
            for (const bool allow : {true, false}) {
                CountingStorage place;
                EXPECT_FALSE(validate_address(text, allow, place.storage()).has_value())
                    << ucs2.size() << " units, width " << text.index();
                EXPECT_EQ(place.requests, 0);
            }
        }
    }
}

}  // namespace
