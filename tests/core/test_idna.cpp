/*
 * Checks idna_to_ascii from two sides. A table pairs names with the exact ASCII form expected, or
 * with no value where the conversion must refuse. Two further tests cover ASCII input: names
 * without an "xn--" label must come back merely lower-cased, compared with a lowering done in the
 * test itself, while malformed "xn--" labels must be refused in any letter case. The cases share
 * no state, so they can run alone or in any order.
 */
#include "reference/idna.h"

#include <gtest/gtest.h>
#include "case_name.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quillet::idna_to_ascii;
using namespace std::string_view_literals;

// The views point into string literals, which live for the whole program, so rows can be copied
// and kept by GoogleTest until the tests run. A view of a temporary std::string would dangle here.
struct IdnaCase {
    std::string_view name;
    // No value means the conversion must refuse the name; an empty string would instead mean a
    // successful conversion to nothing.
    std::optional<std::string_view> expected;
    const char* why;
};

class IdnaTable : public testing::TestWithParam<IdnaCase> {};

TEST_P(IdnaTable, ToAscii) {
    const IdnaCase& c = GetParam();
    const std::optional<std::string> got = idna_to_ascii(c.name);
    // Must be an ASSERT: once both sides agree on having a value, checking got alone is enough to
    // dereference expected below.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.why;
    if (got) {
        EXPECT_EQ(*got, *c.expected) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profile, IdnaTable,
    testing::Values(
        IdnaCase{"B\u00fccher.DE", "xn--bcher-kva.de", "mapped, then Punycode"},
        IdnaCase{"XN--BCHER-KVA.de", "xn--bcher-kva.de", "ACE label in upper case"},
        IdnaCase{"stra\u00dfe.de", "xn--strae-oqa.de", "sharp s kept: nontransitional"},
        IdnaCase{"\u0915\u094d\u200d\u0937.in", "xn--11b2ezcw70k.in", "ZWJ after virama kept"},
        IdnaCase{"a\u3002b", "a.b", "ideographic full stop is a dot"},
        IdnaCase{"a\uff0eb", "a.b", "fullwidth full stop is a dot"},
        // Hyphen and length checks belong to the label rules, not to the conversion.
        IdnaCase{"-a.b-.ab--cd", "-a.b-.ab--cd", "hyphens anywhere"},
        IdnaCase{"-\u00fc.com", "xn----eha.com", "leading hyphen on a non-ASCII label"},
        IdnaCase{".a..b.", ".a..b.", "empty labels"},
        IdnaCase{"a_b c!.com", "a_b c!.com", "no STD3 rules"},
        IdnaCase{"a\u200db.com", std::nullopt, "ZWJ without context"},
        IdnaCase{"a\u200cb.com", std::nullopt, "ZWNJ without context"},
        IdnaCase{"xn--ab-m1t.com", std::nullopt, "ACE label hiding a ZWJ"},
        IdnaCase{"a\u05d0.com", std::nullopt, "bidi: Hebrew in a left-to-right label"},
        IdnaCase{"1\u05d0.com", std::nullopt, "bidi: right-to-left label opening with a digit"},
        IdnaCase{"\u0301a.com", std::nullopt, "label opening with a combining mark"},
        IdnaCase{"a\ue000.com", std::nullopt, "private-use code point is disallowed"},
        IdnaCase{"xn--a.com", std::nullopt, "invalid Punycode"},
        IdnaCase{"xn--.com", std::nullopt, "empty Punycode"},
        IdnaCase{"xn--abc-.com", std::nullopt, "ACE label decoding to ASCII only"},
        IdnaCase{"xn--xn---3ra.com", std::nullopt, "decoded label begins with xn--"},
        IdnaCase{"xn--bcher-kva.xn--xn---3ra", std::nullopt, "the same in a later label"}),
    quillet::testing_support::named_by<&IdnaCase::why>);

// The domain check settles plain-ASCII names without the processor on the ground that, for
// them, the whole conversion is ASCII lower-casing. That ground is checked here.
TEST(IdnaPlainAscii, ConversionIsLowerCasing) {
    // No label here may begin with "xn--" in any case, since such labels are decoded and not just
    // lowered. Near misses such as "xn-a" and "axn--b" mark the edge of that exception.
    std::vector<std::string> names = {"example.com",
                                      "EXAMPLE.COM",
                                      "Ex-Am-Ple.Org",
                                      "a.b",
                                      ".",
                                      "..",
                                      ".a",
                                      "a.",
                                      "a..b",
                                      "-a.com",
                                      "a-.com",
                                      "ab--cd.com",
                                      "xn-a.com",
                                      "x-n--a.com",
                                      "axn--b.com",
                                      "xn.com",
                                      "a.xn-",
                                      "xn-",
                                      "1.2.3.4",
                                      "[1.2.3.4",
                                      "a]",
                                      "a@b.c",
                                      "_dmarc.example.com",
                                      std::string(64, 'a') + ".com",
                                      std::string(300, 'B') + ".c",
                                      "a.b.c.d.e.f.g.h"};
    // Stops before 0x80 because a lone byte from there up is not valid UTF-8. Each byte is tried
    // inside a label, at the start of the name and at its end.
    for (int byte = 0; byte < 0x80; ++byte) {
        // The count-and-character constructor keeps byte 0 as a real character, where a C string
        // would end at it.
        const std::string c(1, static_cast<char>(byte));
        names.push_back("a" + c + "b.com");
        names.push_back(c + ".com");
        names.push_back("com." + c);
    }
    for (const std::string& name : names) {
        std::string lowered = name;
        // Written out so that the result does not depend on the locale, as std::tolower would: 'A'
        // is 65 and becomes 97, while the neighbours '@' and '[' stay as they are.
        for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        const std::optional<std::string> converted = idna_to_ascii(name);
        // Stops at the first refused name, since the next line dereferences the result.
        ASSERT_TRUE(converted.has_value()) << "name: " << name;
        EXPECT_EQ(*converted, lowered) << "name: " << name;
    }
}

// The last name puts the "xn--" label at the end, so looking at the start of the name alone would
// not be enough to pass.
TEST(IdnaPlainAscii, AceLabelsInAnyCaseAreDecodedAndChecked) {
    // Lower-casing alone would pass these through; the conversion refuses them.
    for (std::string_view name : {"xn--a.com"sv, "XN--a.com"sv, "Xn--a.com"sv, "a.xN--a"sv}) {
        EXPECT_FALSE(idna_to_ascii(name).has_value()) << name;
    }
}

}  // namespace
