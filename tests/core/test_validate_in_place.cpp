// Full validation straight from a str's code units: what it decides, it decides as the
// general rules decide the UTF-8 form; everything else it leaves to them.
#include "validator/validate_in_place.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "code_unit_forms.h"
#include "in_place_outcome.h"
#include "repeated_text.h"
#include "unicode/utf8.h"
#include "validator/address_routes.h"

namespace {

using quillet::Outcome;
using quillet::ValidatedAddress;
using quillet::testing_support::code_unit_forms;
using quillet::testing_support::for_each_form;
using quillet::testing_support::in_place_outcome;
using quillet::testing_support::repeat;
using Kind = quillet::ValidationErrorKind;

// Compares the alternative first, then either the error kind or each field of the record, so two
// refusals agree only when they give the same kind. A fatal failure here returns from this helper
// alone; the caller goes on.
void expect_same_outcome(const Outcome<ValidatedAddress>& got,
                         const Outcome<ValidatedAddress>& expected, const std::string& why) {
    // Has to be fatal: std::get on `expected` below would throw std::bad_variant_access if the two
    // held different alternatives.
    ASSERT_EQ(got.index(), expected.index()) << why;
    if (const auto* kind = std::get_if<Kind>(&got)) {
        EXPECT_EQ(*kind, std::get<Kind>(expected)) << why;
        return;
    }
    const ValidatedAddress& a = std::get<ValidatedAddress>(got);
    const ValidatedAddress& b = std::get<ValidatedAddress>(expected);
    EXPECT_EQ(a.original(), b.original()) << why;
    EXPECT_EQ(a.local_part(), b.local_part()) << why;
    EXPECT_EQ(a.domain(), b.domain()) << why;
    EXPECT_EQ(a.normalized(), b.normalized()) << why;
    EXPECT_EQ(a.ascii_domain(), b.ascii_domain()) << why;
    EXPECT_EQ(a.smtputf8(), b.smtputf8()) << why;
}

// How the optional outcome of the in-place road reads: Undecided is an empty optional, Refused one
// holding an error kind, Accepted one holding a record.
enum class Decision { Accepted, Refused, Undecided };

// In every width the text fits: decided in place as `decision` says, and then exactly as the
// general rules decide the UTF-8 form.
void expect_decision(const std::string& address, bool allow_smtputf8, Decision decision,
                     const std::string& why) {
    // Computed once from the UTF-8 form and shared by all widths. For an Undecided row it is never
    // compared, since there is no outcome to hold against it.
    const auto general = quillet::validate_address_by_general_rules(address, allow_smtputf8);
    for_each_form(*code_unit_forms(address), [&](auto units, const char* width) {
        const std::string label = why + " (" + width + ")";
        const auto decided =
            in_place_outcome(quillet::unicode::CodeUnitText(units), allow_smtputf8);
        // A fatal failure inside the lambda ends only this width's check. It also guards the
        // dereferences of `decided` below.
        ASSERT_EQ(decided.has_value(), decision != Decision::Undecided) << label;
        if (!decided) return;
        // Comparing with the general rules alone would let a row pass when both roads agree on
        // something other than what the row states, so the row's own claim is checked first.
        ASSERT_EQ(std::holds_alternative<Kind>(*decided), decision == Decision::Refused) << label;
        expect_same_outcome(*decided, general, label);
    });
}

// One case of the table; `why` ends up in the failure label next to the width, which is how a
// failing row is found.
struct Row {
    std::string address;
    bool allow_smtputf8;
    Decision decision;
    std::string why;
};

constexpr Decision kAccepted = Decision::Accepted;
constexpr Decision kRefused = Decision::Refused;
constexpr Decision kUndecided = Decision::Undecided;

TEST(ValidateInPlace, DecidesWhatNeedsNothingButCheckingAndLeavesTheRest) {
    // The size limits count UTF-8 bytes, not code units. Sixteen four-byte characters make 64
    // bytes, and one more "a" makes 65. Twelve pieces of ten "ü" and a dot are 12 * 21 = 252
    // bytes, so "a" brings the domain to 253 and "ab" to 254. That last address has only 136 units
    // and is refused in place, while the row of 126 "a." pieces, also with a 254-byte domain, has
    // 256 units and is left undecided.
    const Row rows[] = {
        // Accepted: the address needs nothing but checking, and every rule holds.
        {"dvořák@españa.fr", true, kAccepted, "non-ASCII local part and domain"},
        {"müller@Example.COM", true, kAccepted, "an ASCII domain with capitals is lower-cased"},
        {"müller@example.com", true, kAccepted, "an ASCII domain already in lower case"},
        {"user@Bücher.DE", true, kAccepted, "an ASCII local part with an internationalized domain"},
        {"user@Bücher.DE", false, kAccepted, "which needs no SMTPUTF8"},
        {"jörg@xn--bcher-kva.de", true, kAccepted, "an ACE label goes through IDNA"},
        {"用户@例子.广告", true, kAccepted, "every character three bytes"},
        {"\U0001d49cser@example.com", true, kAccepted, "a character of four bytes"},
        {repeat("\U0001d49c", 16) + "@example.com", true, kAccepted,
         "a local part of exactly 64 bytes"},
        {"ö@" + repeat("üüüüüüüüüü.", 12) + "a", true, kAccepted,
         "a domain of exactly 253 bytes as written"},
        {"ελένη.μαρία@παράδειγμα.ελ", true, kAccepted, "a dot inside the local part"},
        {"ö@" + repeat("a.", 120) + "de", true, kAccepted, "many labels"},
        {"ö@XN--BCHER-KVA.DE", true, kAccepted, "an ACE label in capitals"},
        {"ö@ab--cd.de", true, kAccepted, "hyphens in the places of an ACE prefix, in no ACE label"},
        {"ö@example.123", true, kAccepted, "a name ending in a digit that is no dotted number"},
        {"ö@" + repeat("a", 40) + "." + repeat("b", 30), true, kAccepted,
         "more units than one mask holds"},
        // Refused: every rule before the domain's holds, so the domain's first broken rule
        // decides.
        {"jörg@bücher..de", true, kRefused, "an empty label"},
        {"jörg@-example.de", true, kRefused, "a label starting with a hyphen"},
        {"ö@example-.de", true, kRefused, "a label ending with a hyphen"},
        {"ö@exa_mple.de", true, kRefused, "a byte outside the label set"},
        {"jörg@example", true, kRefused, "a name without a dot"},
        {"jörg@192.0.2.1", true, kRefused, "a dotted number"},
        {"jörg@xn--a.de", true, kRefused, "an ACE label that does not decode"},
        {"ö@" + repeat("üüüüüüüüüü.", 12) + "ab", true, kRefused,
         "a domain of 254 bytes as written"},
        {"ö@" + repeat("a", 64) + ".de", true, kRefused, "a label of 64 bytes"},
        {"user@bü\ufffdcher.de", true, kRefused, "a code point IDNA refuses"},
        // Undecided: left to the general rules.
        {" jörg@bücher.de", true, kUndecided, "whitespace before"},
        {"jörg@bücher.de\u3000", true, kUndecided, "ideographic space after"},
        {"jörg@bücher.de ", true, kUndecided, "a space after"},
        {"jörg.bücher.de", true, kUndecided, "no '@'"},
        {"jörg@b@ücher.de", true, kUndecided, "two '@'"},
        {"@ücher.de", true, kUndecided, "nothing before the '@'"},
        {"jörg@", true, kUndecided, "nothing after the '@'"},
        {".jörg@bücher.de", true, kUndecided, "leading dot"},
        {"jörg.@bücher.de", true, kUndecided, "trailing dot"},
        {"jö..rg@bücher.de", true, kUndecided, "doubled dot"},
        {"Jo\u0301se@bücher.de", true, kUndecided, "a local part that NFC changes"},
        {"jö\u200brg@bücher.de", true, kUndecided, "a forbidden code point"},
        {"jörg@bücher.de", false, kUndecided, "a non-ASCII local part without SMTPUTF8"},
        {"jö\"rg@bücher..de", true, kUndecided, "a refused ASCII character before a broken domain"},
        {repeat("\U0001d49c", 16) + "a@example.com", true, kUndecided, "a local part of 65 bytes"},
        {"jörg@[192.0.2.1]", true, kUndecided, "an address literal"},
        {"jörg@[IPv6:2001:db8::1]", true, kUndecided, "an IPv6 literal"},
        {"ö@" + repeat("a.", 126) + "de", true, kUndecided, "more units than an address can hold"},
    };
    // The fatal assertions return from the helpers, not from this test, so a failing row does not
    // hide the rows after it.
    for (const Row& row : rows)
        expect_decision(row.address, row.allow_smtputf8, row.decision, row.why);
}

// A lone surrogate has no UTF-8 form, whose encoding error the general road raises.
TEST(ValidateInPlace, SurrogatesAnywhereAreLeftUndecided) {
    // Holds no surrogate of its own, so one inserted anywhere stays unpaired.
    const std::u16string address = u"jörg@bücher.de";
    // The bound is inclusive so that the surrogate is also tried after the last unit: 14 units
    // give 15 positions.
    for (std::size_t i = 0; i <= address.size(); ++i) {
        // The first and last high surrogates and the last low one.
        for (const char16_t surrogate : {char16_t{0xD800}, char16_t{0xDBFF}, char16_t{0xDFFF}}) {
            std::u16string text = address;
            text.insert(i, 1, surrogate);
            // char16_t and std::uint16_t are distinct types, so the text is copied into units of
            // the type the span needs.
            const std::vector<std::uint16_t> units(text.begin(), text.end());
            EXPECT_FALSE(in_place_outcome(std::span<const std::uint16_t>(units), true))
                << "U+" << std::hex << static_cast<unsigned>(surrogate) << " at " << std::dec << i;
        }
    }
}

// A null record pointer is an outcome of its own: the address was decided and accepted, but there
// was nowhere to put the record. It must not be mistaken for undecided or refused.
TEST(ValidateInPlace, StorageWithoutRoomGivesNoRecord) {
    const std::vector<std::uint16_t> units = {u'j', 0xF6, u'@', u'x', u'.', u'd', u'e'};
    const auto decided = quillet::validate_in_place(
        std::span<const std::uint16_t>(units), true,
        quillet::RecordStorage{[](void*) -> void* { return nullptr; }, nullptr});
    ASSERT_TRUE(decided.has_value());
    ASSERT_TRUE(std::holds_alternative<ValidatedAddress*>(*decided));
    EXPECT_EQ(std::get<ValidatedAddress*>(*decided), nullptr);
}

// Random texts from pieces that meet every rule and every way to break one: whatever is
// decided in place is what the general rules decide on the UTF-8.
TEST(ValidateInPlace, AgreesWithTheGeneralRulesOnMixedPieces) {
    // Several pieces matter for what they become: U+0958 is changed by NFC, "。" acts as a dot in
    // IDNA, "İ" and "ſ" change under case mapping, the Hebrew and Arabic letters bring in the bidi
    // rule, and "xn--" can turn what follows it into an ACE label.
    const std::vector<std::string> pieces = {
        "a",      "Z", ".", "@",      "-",      "ü",      "中",     "ß",          "\u0301",
        "\u200b", " ", "1", "_",      "ё",      "xn--",   "[",      "]",          "\u0958",
        "。",     "İ", "ſ", "\u05d0", "\u0627", "\u200d", "\u3000", "\U0001d49c",
    };
    const std::vector<std::string> labels = {
        "a", "Bücher", "例子", "xn--bcher-kva", "de", "中国", "ελ", "-", "ß", "İ"};
    // The fixed seed makes a failure come back on the next run of the same build.
    std::mt19937 random(20261215);
    // Joins between 1 and `most` entries, never none, so `most` must be at least 1.
    const auto any = [&](const std::vector<std::string>& from, int most) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % most);
        for (int k = 0; k < length; ++k) text += from[random() % from.size()];
        return text;
    };
    for (int n = 0; n < 20000; ++n) {
        // Mostly an address of well-formed parts, with a random piece put somewhere.
        std::string address = any(pieces, 6) + "@" + any(labels, 2) + "." + any(labels, 2);
        // Half of the addresses get an extra piece. The position is a byte offset from 0 to the
        // size inclusive, so it can fall inside a multi-byte character.
        if (random() % 2 == 0) {
            address.insert(random() % (address.size() + 1), pieces[random() % pieces.size()]);
        }
        if (!quillet::unicode::is_well_formed_utf8(address)) continue;  // split a character
        // About one address in four is checked with SMTPUTF8 off.
        const bool allow_smtputf8 = random() % 4 != 0;
        const auto general = quillet::validate_address_by_general_rules(address, allow_smtputf8);
        for_each_form(*code_unit_forms(address), [&](auto units, const char* width) {
            const auto decided =
                in_place_outcome(quillet::unicode::CodeUnitText(units), allow_smtputf8);
            // An undecided text passes without a check, so this test would not notice the in-place
            // road deciding less than before; the table of rows above pins that down. The address
            // goes into the label so that a failure can be reproduced.
            if (decided) expect_same_outcome(*decided, general, address + " (" + width + ")");
        });
    }
}

}  // namespace
