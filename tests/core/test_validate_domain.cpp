#include "domain/validate_domain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "case_name.h"
#include "repeated_text.h"

namespace {

using quillet::testing_support::repeat;

using quillet::validate_domain;
using quillet::ValidationErrorKind;
using Kind = ValidationErrorKind;

// Either the expected ASCII form or the expected kind.
struct DomainCase {
    std::string text;
    std::variant<std::string, Kind> expected;
    std::string why;
};

void PrintTo(const DomainCase& c, std::ostream* out) { *out << c.why; }

class ValidateDomainTable : public testing::TestWithParam<DomainCase> {};

TEST_P(ValidateDomainTable, Outcome) {
    const DomainCase& c = GetParam();
    const quillet::Outcome<std::string> got = validate_domain(c.text);
    if (const auto* kind = std::get_if<Kind>(&c.expected)) {
        ASSERT_TRUE(std::holds_alternative<Kind>(got))
            << c.why << ": accepted as " << std::get<std::string>(got);
        EXPECT_EQ(std::get<Kind>(got), *kind) << c.why;
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(got))
            << c.why << ": refused with " << std::get<Kind>(got);
        EXPECT_EQ(std::get<std::string>(got), std::get<std::string>(c.expected)) << c.why;
    }
}

// 253 bytes: three labels of 63 letters and one of 61, joined by dots.
const std::string kName253 = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                             std::string(63, 'c') + "." + std::string(61, 'd');

// Three labels of 63 letters and a Unicode one of `letters` d's and a u-umlaut: the ASCII
// form has 253 bytes for 53 letters, 254 for 54, while the text stays under the limit.
std::string long_name_ending_in_unicode(int letters) {
    return std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
           std::string(letters, 'd') + "\u00fc";
}

// Five labels of 47 letters and one u-umlaut: 249 bytes as written, 284 as Punycode, every
// encoded label under 63 bytes.
const std::string kShortUnicodeLongAscii = [] {
    std::string label = std::string(47, 'a') + "\u00fc";
    return label + "." + label + "." + label + "." + label + "." + label;
}();

const std::vector<DomainCase> kRows = {
    // Empty text.
    DomainCase{"", Kind::InvalidDomain, "empty text"},
    // Address literals: accepted as written, refused as InvalidDomain.
    DomainCase{"[192.0.2.1]", "[192.0.2.1]", "IPv4 literal kept as written"},
    DomainCase{"[IPv6:2001:DB8::1]", "[IPv6:2001:DB8::1]", "IPv6 literal, case kept"},
    DomainCase{"[IPv6:::]", "[IPv6:::]", "IPv6 '::' alone"},
    DomainCase{"[IPv6:::ffff:1.2.3.4]", "[IPv6:::ffff:1.2.3.4]", "IPv6 with IPv4 tail"},
    DomainCase{"[IPv6:1:2:3:4:5:6:7:8]", "[IPv6:1:2:3:4:5:6:7:8]", "IPv6 full form"},
    DomainCase{"[IPv6:zz::1]", Kind::InvalidDomain, "tag, but no IPv6 after it"},
    DomainCase{"[IPv6:]", Kind::InvalidDomain, "nothing after the tag"},
    DomainCase{"[IPv6:fe80::1%eth0]", Kind::InvalidDomain, "zone suffix"},
    DomainCase{"[IPv6:1::2::3]", Kind::InvalidDomain, "two '::'"},
    DomainCase{"[IPv6:1.2.3.4::]", Kind::InvalidDomain, "IPv4 before '::'"},
    DomainCase{"[ipv6:::1]", Kind::InvalidDomain, "tag in lower case is no tag"},
    DomainCase{"[IPV6:::1]", Kind::InvalidDomain, "tag in upper case is no tag"},
    DomainCase{"[::1]", Kind::InvalidDomain, "IPv6 without the tag"},
    DomainCase{"[1.2.3.256]", Kind::InvalidDomain, "octet above 255"},
    DomainCase{"[1.2.3.04]", Kind::InvalidDomain, "leading zero"},
    DomainCase{"[1.2.3]", Kind::InvalidDomain, "three octets"},
    DomainCase{"[1.2.3.4.]", Kind::InvalidDomain, "trailing dot in an IPv4 literal"},
    DomainCase{"[]", Kind::InvalidDomain, "empty brackets"},
    DomainCase{repeat("[", 1) + repeat("1", 300) + "]", Kind::InvalidDomain,
               "long literal: no length rule, just no parse"},
    // A text that only opens a bracket is a name.
    DomainCase{"[192.0.2.1", Kind::InvalidCharacter, "'[' without ']': a name with a dot"},
    DomainCase{"[localhost", Kind::InvalidDomain, "'[' without ']': no dot"},
    // The length limit measures the text as written.
    DomainCase{kName253, kName253, "name of exactly 253 bytes"},
    DomainCase{kName253 + "e", Kind::DomainTooLong, "name of 254 bytes"},
    DomainCase{std::string(300, '_'), Kind::DomainTooLong, "too long wins over the rest"},
    DomainCase{repeat("\u00fc", 127), Kind::DomainTooLong, "254 bytes, 127 characters"},
    // IDNA conversion.
    DomainCase{"B\u00fccher.DE", "xn--bcher-kva.de", "Punycode output"},
    DomainCase{"\u4f8b\u3002\u4e2d\u56fd", "xn--fsq.xn--fiqs8s", "ideographic full stop"},
    DomainCase{"a\u05d0.com", Kind::InvalidDomain, "bidi rule"},
    DomainCase{"a\u200db.com", Kind::InvalidDomain, "joiner rule"},
    DomainCase{"xn--a.com", Kind::InvalidDomain, "invalid Punycode"},
    DomainCase{"xn--xn---3ra.com", Kind::InvalidDomain, "decodes to an xn-- label"},
    DomainCase{"a\ue000.com", Kind::InvalidDomain, "disallowed code point"},
    // After conversion the encoded name is held to the same limit.
    DomainCase{kShortUnicodeLongAscii, Kind::DomainTooLong, "Punycode grows past 253"},
    DomainCase{long_name_ending_in_unicode(53),
               std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') +
                   ".xn--" + std::string(53, 'd') + "-3rf",
               "ASCII form of exactly 253 bytes"},
    DomainCase{long_name_ending_in_unicode(54), Kind::DomainTooLong, "ASCII form of 254 bytes"},
    DomainCase{long_name_ending_in_unicode(54) + ".a\u05d0", Kind::InvalidDomain,
               "form past 253 bytes, then a label breaks the bidi rule: the error decides"},
    // A name needs a dot.
    DomainCase{"localhost", Kind::InvalidDomain, "single label"},
    DomainCase{"b\u00fccher", Kind::InvalidDomain, "single Unicode label"},
    // Dotted numbers are no name.
    DomainCase{"192.0.2.1", Kind::InvalidDomain, "dotted quad without brackets"},
    DomainCase{"...", Kind::InvalidDomain, "dots only, not ConsecutiveDots"},
    DomainCase{"1..2", Kind::InvalidDomain, "digit labels with an empty one"},
    DomainCase{"123.com", "123.com", "numeric first label"},
    DomainCase{"a.123", "a.123", "numeric top-level label"},
    // Empty labels.
    DomainCase{".example.com", Kind::ConsecutiveDots, "leading dot"},
    DomainCase{"example..com", Kind::ConsecutiveDots, "two dots in a row"},
    DomainCase{"example.com.", Kind::ConsecutiveDots, "trailing dot"},
    DomainCase{"-a..com", Kind::InvalidDomain, "earlier label decides: its hyphen first"},
    DomainCase{"a_b..com", Kind::InvalidCharacter, "earlier label decides: its character first"},
    // Label length.
    DomainCase{std::string(63, 'a') + ".com", std::string(63, 'a') + ".com", "63-byte label"},
    DomainCase{std::string(64, 'a') + ".com", Kind::InvalidDomain, "64-byte label"},
    DomainCase{repeat("z\u00e9z\u03b1z\u0436z\u0561z\u10d0z\u3042", 3) + ".de", Kind::InvalidDomain,
               "60 bytes as written, 65 encoded"},
    // Hyphens at label edges.
    DomainCase{"-example.com", Kind::InvalidDomain, "leading hyphen"},
    DomainCase{"example-.com", Kind::InvalidDomain, "trailing hyphen"},
    DomainCase{"a.-.com", Kind::InvalidDomain, "label of one hyphen"},
    DomainCase{"ab--cd.com", "ab--cd.com", "hyphens in positions 3 and 4"},
    // Label characters.
    DomainCase{"exa_mple.com", Kind::InvalidCharacter, "underscore"},
    DomainCase{"exa mple.com", Kind::InvalidCharacter, "space"},
    DomainCase{"example.c!m", Kind::InvalidCharacter, "punctuation"},
    DomainCase{std::string("a\0b.com", 7), Kind::InvalidCharacter, "NUL byte"},
    DomainCase{"a_b.-c.com", Kind::InvalidCharacter, "first failing label decides"},
    // The ASCII form.
    DomainCase{"Sub.EXAMPLE.Com", "sub.example.com", "upper case lowered"},
    DomainCase{"m\u00fcnchen.xn--bcher-kva.de", "xn--mnchen-3ya.xn--bcher-kva.de",
               "Unicode and ACE labels together"}};

INSTANTIATE_TEST_SUITE_P(OutcomeRows, ValidateDomainTable, testing::ValuesIn(kRows),
                         quillet::testing_support::named_by<&DomainCase::why>);

// The yes-or-no check that the fast path uses for a name with a non-ASCII byte skips
// building the ASCII form where it can; on every such row its answer must be
// validate_domain's.
TEST(NonAsciiDomainVerdict, AgreesWithValidateDomain) {
    for (const DomainCase& c : kRows) {
        const bool plain_ascii = std::ranges::all_of(
            c.text, [](char b) { return static_cast<unsigned char>(b) < 0x80; });
        if (plain_ascii) continue;
        EXPECT_EQ(quillet::is_valid_non_ascii_domain(c.text),
                  std::holds_alternative<std::string>(c.expected))
            << c.why;
    }
}

}  // namespace
