/*
 * Pins down which texts is_ipv4_address and is_ipv6_address accept, with one table of rows for
 * each. A row holds a text, the verdict expected and the reason, and a parameterized test calls
 * the predicate once per row, so a failure points at a single rule. The suites share the row type
 * but not their rows, and they keep no state between cases.
 */
#include "domain/ip_literal.h"

#include <gtest/gtest.h>
#include "case_name.h"

#include <string_view>

namespace {

using namespace std::string_view_literals;

// One row for either suite; the fixture that a table is instantiated with decides which predicate
// judges it.
struct LiteralCase {
    std::string_view text;
    bool expected;
    // Shown on failure and also used to name the case, so it must differ from the other reasons in
    // the same table.
    const char* why;
};

// Kept apart from the IPv6 fixture because GoogleTest ties a table to a fixture, and every test of
// that fixture runs on all its rows.
class Ipv4Table : public testing::TestWithParam<LiteralCase> {};

TEST_P(Ipv4Table, Accepts) {
    const LiteralCase& c = GetParam();
    EXPECT_EQ(quillet::is_ipv4_address(c.text), c.expected) << c.why << ": " << c.text;
}

// The refused rows mostly stray from a valid address in one respect, so that one rule alone
// explains the verdict. A zero may stand by itself as an octet but may not lead one: "0" passes
// while "00", "01" and "001" fail. The longest valid text is four octets of three digits and three
// dots, 4 * 3 + 3 = 15 bytes.
INSTANTIATE_TEST_SUITE_P(
    Grammar, Ipv4Table,
    testing::Values(LiteralCase{"192.168.0.1", true, "ordinary address"},
                    LiteralCase{"0.0.0.0", true, "lone zeros"},
                    LiteralCase{"255.255.255.255", true, "largest octets, 15 bytes"},
                    LiteralCase{"1.22.199.250", true, "one, two and three digits"},
                    LiteralCase{"256.1.1.1", false, "octet above 255"},
                    LiteralCase{"1.1.1.300", false, "last octet above 255"},
                    LiteralCase{"01.1.1.1", false, "two-digit octet with leading zero"},
                    LiteralCase{"1.1.1.001", false, "three-digit octet with leading zero"},
                    LiteralCase{"1.00.1.1", false, "double zero"},
                    LiteralCase{"1234.1.1.1", false, "four digits"},
                    LiteralCase{"1.1.1", false, "three octets"},
                    LiteralCase{"1.1.1.1.1", false, "five octets"},
                    LiteralCase{"1.1.1.1.", false, "trailing dot"},
                    LiteralCase{".1.1.1.1", false, "leading dot"},
                    LiteralCase{"1..1.1", false, "empty octet"}, LiteralCase{"", false, "empty"},
                    LiteralCase{"+1.1.1.1", false, "sign"}, LiteralCase{" 1.1.1.1", false, "space"},
                    LiteralCase{"0x1.1.1.1", false, "hexadecimal"},
                    LiteralCase{"1.1.1.1\0"sv, false, "NUL after the address"},
                    LiteralCase{"1.1.1.a", false, "letter"}),
    quillet::testing_support::named_by<&LiteralCase::why>);

// Takes the same row type as the IPv4 suite, but its rows go to the other predicate.
class Ipv6Table : public testing::TestWithParam<LiteralCase> {};

TEST_P(Ipv6Table, Accepts) {
    const LiteralCase& c = GetParam();
    // The text is printed beside the reason, because the reason names the rule and not the input.
    EXPECT_EQ(quillet::is_ipv6_address(c.text), c.expected) << c.why << ": " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, Ipv6Table,
    testing::Values(LiteralCase{"2001:db8:0:0:0:0:0:1", true, "eight groups"},
                    LiteralCase{"2001:DB8:aBcD:ffff:0000:1:2:3", true, "mixed case, four digits"},
                    LiteralCase{"::", true, "'::' alone"},
                    LiteralCase{"::1", true, "'::' at the start"},
                    LiteralCase{"fe80::", true, "'::' at the end"},
                    LiteralCase{"2001:db8::1", true, "'::' in the middle"},
                    LiteralCase{"1:2:3:4:5:6:7::", true, "seven groups then '::'"},
                    LiteralCase{"::2:3:4:5:6:7:8", true, "'::' then seven groups"},
                    LiteralCase{"1:2:3::5:6:7:8", true, "seven groups around '::'"},
                    LiteralCase{"1:2:3:4:5:6:1.2.3.4", true, "six groups and IPv4"},
                    LiteralCase{"::1.2.3.4", true, "IPv4 right after '::'"},
                    LiteralCase{"::ffff:192.0.2.1", true, "IPv4 after '::' and a group"},
                    LiteralCase{"1:2:3:4:5::1.2.3.4", true, "five groups, '::', IPv4"},
                    LiteralCase{"", false, "empty"},
                    LiteralCase{"1:2:3:4:5:6:7", false, "seven groups without '::'"},
                    LiteralCase{"1:2:3:4:5:6:7:8:9", false, "nine groups"},
                    LiteralCase{"1:2:3:4:5:6:7:8::", false, "eight groups and '::'"},
                    LiteralCase{"1:2:3:4::5:6:7:8", false, "eight groups around '::'"},
                    LiteralCase{"1:2:3:4:5:6::1.2.3.4", false, "six groups, '::', IPv4 is nine"},
                    LiteralCase{"1:2:3:4:5:1.2.3.4", false, "five groups and IPv4 without '::'"},
                    LiteralCase{"1.2.3.4::", false, "IPv4 before '::'"},
                    LiteralCase{"1.2.3.4::1", false, "IPv4 before '::' and a group"},
                    LiteralCase{"::1.2.3.4:1", false, "IPv4 not last"},
                    LiteralCase{"::1.2.3.04", false, "IPv4 tail with a leading zero"},
                    LiteralCase{":::", false, "':::'"},
                    LiteralCase{"1:::2", false, "':::' between groups"},
                    LiteralCase{"1::2::3", false, "two '::'"},
                    LiteralCase{":1:2:3:4:5:6:7", false, "single ':' at the start"},
                    LiteralCase{"1:2:3:4:5:6:7:", false, "single ':' at the end"},
                    LiteralCase{":1::", false, "single ':' before a group and '::'"},
                    LiteralCase{"::1:", false, "single ':' at the end after '::'"},
                    LiteralCase{"12345::", false, "five hex digits"},
                    LiteralCase{"1:2:3:4:5:6:7:00000", false, "five digits in the last group"},
                    LiteralCase{"fe80::1%eth0", false, "zone suffix"},
                    LiteralCase{"g::", false, "not a hex digit"},
                    LiteralCase{"[::1]", false, "brackets"}, LiteralCase{" ::1", false, "space"}),
    quillet::testing_support::named_by<&LiteralCase::why>);

}  // namespace
