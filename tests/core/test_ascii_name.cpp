// validate_domain settles plain-ASCII names in one pass of its own; the full IDNA
// conversion followed by the label rules is the reference it must match, value or kind,
// for every name.
#include "domain/ascii_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "case_name.h"
#include "domain/domain_form.h"
#include "domain/label_rules_by_mask.h"
#include "domain/validate_domain.h"
#include "each_kernel.h"
#include "guard_page.h"
#include "reference/domain_name.h"
#include "simd/kernel_table.h"
#include "validator/trim_whitespace.h"

namespace {

using quillet::Outcome;
using quillet::ValidationErrorKind;
using Kind = ValidationErrorKind;
using Verdict = quillet::PlainNameCheck::Verdict;

// Flattens an outcome to text so that one string comparison covers both which alternative is held
// and its content. A refusal becomes "kind N" with the enum's number and an accepted name is
// quoted, so the two forms cannot collide and a mismatch prints readably.
std::string describe(const Outcome<std::string>& outcome) {
    if (const auto* kind = std::get_if<Kind>(&outcome)) {
        return "kind " + std::to_string(static_cast<int>(*kind));
    }
    return "value \"" + std::get<std::string>(outcome) + "\"";
}

// The size test shields front() and back() from an empty string, which make_name can return. The
// generator can also produce literals, for example "[.a]" from the labels "[" and "a]".
bool is_literal(std::string_view name) {
    return name.size() >= 2 && name.front() == '[' && name.back() == ']';
}

// The ASSERT leaves this helper, not the calling test, so a caller that wants to stop at the first
// mismatch has to look at HasFatalFailure() itself.
void expect_same_as_idna(const std::string& name) {
    const Outcome<std::string> fast = quillet::validate_domain(name);
    const Outcome<std::string> reference = quillet::validate_domain_name_through_idna(name);
    ASSERT_EQ(describe(fast), describe(reference)) << "name: \"" << name << "\"";
}

// A label built to sit on one edge of a rule.
std::string make_label(std::mt19937& random) {
    // Four spellings of the ACE prefix, then four near misses. A near miss can still turn into the
    // real prefix: "xn-" followed by a drawn "-" gives "xn--".
    static const std::vector<std::string> kAcePrefixes = {"xn--", "XN--",  "Xn--",  "xN--",
                                                          "xn-",  "x-n--", "xnn--", "-xn--"};
    static const std::vector<std::string> kEdges = {
        "-", "a-", "-a", "a-b", "ab--cd", "--", "a--", "0-0", "_", "a_b", "a b", "[", "]", "a]"};
    static const std::vector<std::string> kNonAscii = {"\u00fc", "B\u00fccher", "\u00df", "\u4f8b",
                                                       "a\u0301"};
    // Holds both ends of the letter and digit ranges, the hyphen, one refused character, and x and
    // n in both cases so that an ACE prefix can also arise by chance.
    const std::string_view alphabet = "abzAMZ0159-xnXN_";
    // Gives 0 to n - 1, so n must not be zero; callers add the smallest length they want, as in 1
    // + pick(4) for 1 to 4 digits.
    auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    auto letters = [&](std::size_t n, std::string_view from) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += from[pick(from.size())];
        return out;
    };
    // Cases 0 to 6 get about a tenth of the draws each, and the default takes the remaining three
    // tenths, so ordinary short labels stay common enough for whole names to be accepted.
    switch (pick(10)) {
        case 0: return "";
        case 1: return letters(1 + pick(4), "0123456789");
        case 2: return kAcePrefixes[pick(kAcePrefixes.size())] + letters(pick(8), alphabet);
        case 3: return letters(63 + pick(2), "aBc-09");  // 63 or 64 bytes
        // 63 to 65 bytes with the hyphen last: at 63 the edge hyphen is the sole fault, while at
        // 64 and 65 the length is wrong as well.
        case 4: return letters(62 + pick(3), "abc") + "-";
        case 5: return kEdges[pick(kEdges.size())];
        case 6: return letters(pick(3), alphabet) + kNonAscii[pick(kNonAscii.size())];
        default: return letters(1 + pick(10), alphabet);
    }
}

// Joins one to five labels with dots and adds an outer dot at either end about one time in eight.
// Empty labels turn into doubled or outer dots, and a single empty label without outer dots gives
// the empty name, so callers must cope with that.
std::string make_name(std::mt19937& random) {
    std::string name;
    if (random() % 8 == 0) name += '.';
    const std::size_t labels = 1 + random() % 5;
    for (std::size_t i = 0; i < labels; ++i) {
        if (i > 0) name += '.';
        name += make_label(random);
    }
    if (random() % 8 == 0) name += '.';
    return name;
}

// Names of exactly `size` bytes: labels of 63 letters, the last one shorter.
std::string name_of_size(std::size_t size, char letter, std::string_view top) {
    // A full block is 63 letters and a dot, added while the final dot and `top` still fit behind
    // it. For size 253 and "com" the loop stops at 192 bytes, and 253 - 192 - 1 - 3 leaves 57
    // letters for the last filler label.
    std::string name;
    while (name.size() + 64 + 1 + top.size() <= size) name += std::string(63, letter) + ".";
    // The subtraction is unsigned, so `size` must be at least top.size() + 1. The filler here is
    // at most 63 letters; it is empty when size - 1 - top.size() is a multiple of 64, which none
    // of the sizes used below reaches.
    name += std::string(size - name.size() - 1 - top.size(), letter);
    return name + "." + std::string(top);
}

// Names of up to 64 bytes are judged from the active kernel's byte classes, so the
// agreement is checked once per kernel.
class PlainAsciiName : public quillet::testing_support::EachKernel {};

TEST_P(PlainAsciiName, AgreesWithTheIdnaPathOnGeneratedNames) {
    // The fixed seed makes each run, and each kernel, start from the same random sequence, so a
    // failing name can be met again.
    std::mt19937 random(20240611);
    std::set<std::string> outcomes;
    for (int round = 0; round < 20000; ++round) {
        const std::string name = make_name(random);
        if (is_literal(name)) continue;  // the literal path is not a name path
        expect_same_as_idna(name);
        // Without this return a mismatch would be followed by up to 20000 rounds of further
        // reports.
        if (HasFatalFailure()) return;
        const Outcome<std::string> got = quillet::validate_domain(name);
        // Accepted names are stored under one word instead of their value, which keeps the set to
        // a handful of entries and lets the check below ask for acceptance as such.
        outcomes.insert(std::holds_alternative<Kind>(got) ? describe(got) : "accepted");
    }
    // The generator must reach acceptance and every kind the name rules can give.
    for (const Kind kind : {Kind::InvalidDomain, Kind::ConsecutiveDots, Kind::InvalidCharacter}) {
        EXPECT_TRUE(outcomes.contains(describe(kind))) << static_cast<int>(kind);
    }
    EXPECT_TRUE(outcomes.contains("accepted"));
}

TEST_P(PlainAsciiName, AgreesWithTheIdnaPathAtTheLengthLimits) {
    // 63 to 65 bytes: either side of the longest name the class masks take.
    for (const std::size_t size : {63u, 64u, 65u, 252u, 253u, 254u, 300u}) {
        // These tops make the length limits compete with other rules: "COM" needs lower-casing,
        // "c-" ends in a hyphen, "xn--a" is an ACE label, "x_y" holds a refused character, and
        // "123" with the letter '7' gives a name of digits and dots only.
        for (const std::string_view top : {"com", "COM", "c-", "xn--a", "123", "x_y"}) {
            for (const char letter : {'a', 'Q', '7'}) {
                expect_same_as_idna(name_of_size(size, letter, top));
                expect_same_as_idna(name_of_size(size, letter, top) + ".");
                std::string leading_dot = ".";
                // One byte less leaves room for the dot, so this name is again exactly `size`
                // bytes, whereas the trailing-dot name above is size + 1.
                leading_dot += name_of_size(size - 1, letter, top);
                expect_same_as_idna(leading_dot);
            }
        }
    }
}

// Every read stays inside the name, on the class masks' path and the walk's.
TEST_P(PlainAsciiName, ReadsNothingPastTheName) {
    quillet::testing_support::GuardPage guard;
    ASSERT_TRUE(guard.ready());
    for (const std::string_view top : {"com", "CoM", "c-", "xn--a", "9", "c."}) {
        // Starts at a single 'Q' before the dot ("Q.com" is 5 bytes) and runs past 64, so that
        // both the masks' path and the walk's are taken. With "com" the first label exceeds 63
        // bytes from size 68 on.
        for (std::size_t size = top.size() + 2; size <= 70; ++size) {
            const std::string name =
                std::string(size - top.size() - 1, 'Q') + "." + std::string(top);
            const std::string_view placed = guard.place(name);
            EXPECT_EQ(quillet::check_plain_ascii_name(placed).verdict,
                      quillet::check_plain_ascii_name(name).verdict)
                << name;
        }
    }
}

// An instantiation covers all tests of its suite wherever they are defined, so the PlainAsciiName
// test further down also runs once per kernel.
INSTANTIATE_TEST_SUITE_P(Kernels, PlainAsciiName, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

// The label rules by mask against the label walk, both ways: on a plain-ASCII name within a
// mask, name_passes_at_a_glance accepts exactly the names scan_name accepts whose last byte is
// a letter and, unless ACE-shaped labels count as plain, in which no label has hyphens in its
// third and fourth places. The name sits after a local part and '@', as in an address.
bool has_ace_shaped_label(std::string_view name) {
    // The bound is <= so that an empty last label still gets its turn. A find() without a hit is
    // clamped to the end of the name, which then sets start to size + 1 and ends the loop.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        // The length test comes first because it keeps start + 3 inside the label. In "ab--c.com"
        // the first label has 5 bytes and hyphens at offsets 2 and 3, so it counts, whatever its
        // first two letters are.
        if (dot - start >= 4 && name[start + 2] == '-' && name[start + 3] == '-') return true;
        start = dot + 1;
    }
    return false;
}

TEST_P(PlainAsciiName, AtAGlanceAcceptsExactlyWhatTheWalkAcceptsEndingInALetter) {
    std::mt19937 random(20261218);
    const std::string_view local = "user.name@";
    std::size_t accepted = 0;
    std::size_t refused = 0;
    for (int round = 0; round < 60000; ++round) {
        const std::string name = make_name(random);
        const std::string text = std::string(local) + name;
        // These names lie outside what the glance is compared on: it needs a non-empty, all-ASCII
        // name, and the local part has to fit in the mask along with it.
        if (name.empty() || text.size() > quillet::kMaskWidth || !quillet::is_all_ascii(name)) {
            continue;
        }
        // The masks describe the whole text, local part included, so the name is passed below as
        // the offsets 10 to text.size(). Passing the name's own offsets would judge the bytes of
        // "user.name@" instead.
        const quillet::ChunkBits classes = quillet::active_kernel().classify_short_text(text);
        // Setting bit 0x20 folds 'A' to 'Z' onto 'a' to 'z' and moves no other ASCII byte into
        // that range: '[' becomes '{' and digits stay as they are.
        const char last = static_cast<char>(name.back() | 0x20);
        const bool walk = quillet::scan_name(name) == quillet::NameScan::Accepted;
        const bool ends_in_letter = last >= 'a' && last <= 'z';
        for (const bool ace_labels_plain : {true, false}) {
            const bool want =
                walk && ends_in_letter && (ace_labels_plain || !has_ace_shaped_label(name));
            (want ? accepted : refused) += 1;
            ASSERT_EQ(quillet::name_passes_at_a_glance(classes, text, local.size(), text.size(),
                                                       ace_labels_plain),
                      want)
                << "\"" << name << "\", ACE labels plain " << ace_labels_plain;
        }
    }
    // Guards against a pass that proves nothing: if the generator or the filter above left almost
    // no names of one sort, the comparison would hold trivially. Each name counts twice, once per
    // flag value.
    EXPECT_GT(accepted, 1000u);
    EXPECT_GT(refused, 1000u);
}

// The whole outcome of the pass, on every kernel, for the cases where the class masks could
// go wrong: which label decides, in which rule's order, and whether lower-casing is needed.
struct OutcomeCase {
    // Owns its text because some rows are built at run time, such as std::string(62, 'a') + ".c";
    // a view of such a temporary would dangle.
    std::string name;
    Verdict verdict;
    Kind kind;       // when Refused
    bool has_upper;  // when Accepted
    const char* why;
};

class PlainAsciiNameOutcome : public quillet::testing_support::EachKernelRow<OutcomeCase> {};

TEST_P(PlainAsciiNameOutcome, Outcome) {
    const OutcomeCase& c = row();
    const quillet::PlainNameCheck got = quillet::check_plain_ascii_name(c.name);
    // Fatal on purpose, since kind and has_upper are compared according to the expected verdict
    // and would say little after a wrong one.
    ASSERT_EQ(got.verdict, c.verdict) << c.why;
    if (c.verdict == Verdict::Refused) {
        EXPECT_EQ(got.kind, c.kind) << c.why;
    } else if (c.verdict == Verdict::Accepted) {
        EXPECT_EQ(got.has_upper, c.has_upper) << c.why;
    }
}

// Fills the kind column of rows that are Accepted or NotPlain, where the test does not compare it.
constexpr Kind kAny = Kind::Invalid;

// Together the rows fix an order of precedence. An ACE label or non-ASCII byte anywhere wins over
// a refusal; digits and dots only wins over a trailing dot; after that the leftmost failing label
// decides, and within one label an edge hyphen comes before a refused character. Changing that
// order changes the reported kind even where the name stays refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainAsciiNameOutcome,
    testing::Combine(
        quillet::testing_support::kEveryKernel,
        testing::Values(
            OutcomeCase{"a.b", Verdict::Accepted, kAny, false, "shortest name"},
            OutcomeCase{"A.b", Verdict::Accepted, kAny, true, "upper case in a short name"},
            OutcomeCase{"a.bcdefghijk", Verdict::Accepted, kAny, false,
                        "shortest name the class masks take"},
            OutcomeCase{"A.bcdefghijk", Verdict::Accepted, kAny, true, "upper case in front"},
            OutcomeCase{"mail.example.Com", Verdict::Accepted, kAny, true,
                        "upper case only in the last, overlapping word"},
            OutcomeCase{"mail.company.Example.com", Verdict::Accepted, kAny, true,
                        "upper case only in a middle word"},
            OutcomeCase{std::string(62, 'a') + ".c", Verdict::Accepted, kAny, false,
                        "64 bytes, a label of 62"},
            OutcomeCase{std::string(63, 'a') + ".C", Verdict::Accepted, kAny, true,
                        "65 bytes, a label of 63"},
            OutcomeCase{std::string(64, 'a') + ".c", Verdict::Refused, Kind::InvalidDomain, false,
                        "66 bytes, a label of 64"},
            OutcomeCase{std::string(64, 'a'), Verdict::Refused, Kind::InvalidDomain, false,
                        "64 bytes without a dot"},
            OutcomeCase{"examplelonger", Verdict::Refused, Kind::InvalidDomain, false, "no dot"},
            OutcomeCase{"xn--a.example.com", Verdict::NotPlain, kAny, false, "ACE label first"},
            OutcomeCase{"example.Xn--a.com", Verdict::NotPlain, kAny, false,
                        "ACE label in the middle"},
            OutcomeCase{"a_b.example.XN--A", Verdict::NotPlain, kAny, false,
                        "ACE label last, after a refused label"},
            OutcomeCase{"mail_.b\u00fccher.de", Verdict::NotPlain, kAny, false,
                        "a non-ASCII byte after a refused label"},
            OutcomeCase{"ab--c.example.com", Verdict::Accepted, kAny, false,
                        "hyphens in the third and fourth places without the prefix"},
            OutcomeCase{"123.example.com", Verdict::Accepted, kAny, false,
                        "a first label of digits"},
            OutcomeCase{"example.com.123", Verdict::Accepted, kAny, false,
                        "a last label of digits"},
            OutcomeCase{"123.456.789.012", Verdict::Refused, Kind::InvalidDomain, false,
                        "digits and dots only"},
            OutcomeCase{"123.456.789.01.", Verdict::Refused, Kind::InvalidDomain, false,
                        "digits and dots only, with a trailing dot"},
            OutcomeCase{"example.com.ua.", Verdict::Refused, Kind::ConsecutiveDots, false,
                        "trailing dot"},
            OutcomeCase{".mail.example.com", Verdict::Refused, Kind::ConsecutiveDots, false,
                        "leading dot"},
            OutcomeCase{"mail..example_com", Verdict::Refused, Kind::ConsecutiveDots, false,
                        "an empty label before a refused character"},
            OutcomeCase{"mail.b_c..example", Verdict::Refused, Kind::InvalidCharacter, false,
                        "a refused character before an empty label"},
            OutcomeCase{"-mail.b_c.example", Verdict::Refused, Kind::InvalidDomain, false,
                        "a leading hyphen in the first label decides"},
            OutcomeCase{"mail_.-c.example", Verdict::Refused, Kind::InvalidCharacter, false,
                        "a refused character in the first label decides"},
            OutcomeCase{"ok.mail_-.example", Verdict::Refused, Kind::InvalidDomain, false,
                        "in one label, an edge hyphen before a refused character"},
            OutcomeCase{"ok.a_b-c.example-", Verdict::Refused, Kind::InvalidCharacter, false,
                        "a middle label's character before the last label's hyphen"},
            OutcomeCase{"mail.example.c-", Verdict::Refused, Kind::InvalidDomain, false,
                        "trailing hyphen on the last byte"},
            OutcomeCase{"exa mple.example", Verdict::Refused, Kind::InvalidCharacter, false,
                        "a space"})),
    quillet::testing_support::kernel_and_named_by<&OutcomeCase::why>);

// The pass must hand over every name whose conversion is more than lower-casing, and only
// those: the reference above cannot tell a name wrongly sent to IDNA.
struct VerdictCase {
    // A view is enough here, because the rows are string literals and outlive the tests.
    std::string_view name;
    Verdict verdict;
    const char* why;
};

// Not multiplied by kernel, unlike the suites above: these rows run once, on whichever kernel is
// active.
class PlainAsciiNameVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(PlainAsciiNameVerdict, Verdict) {
    const VerdictCase& c = GetParam();
    EXPECT_EQ(quillet::check_plain_ascii_name(c.name).verdict, c.verdict) << c.why;
}

// Near misses stand beside real prefixes: "xn-a.com" lacks the second hyphen and "axn--b.com" has
// the prefix one byte too late, so both must be settled without IDNA.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainAsciiNameVerdict,
    testing::Values(
        VerdictCase{"example.com", Verdict::Accepted, "lower-case name"},
        VerdictCase{"Example.COM", Verdict::Accepted, "upper case is only lowered"},
        VerdictCase{"a_b.com", Verdict::Refused, "refused without IDNA"},
        VerdictCase{"xn--bcher-kva.de", Verdict::NotPlain, "ACE label first"},
        VerdictCase{"de.XN--BCHER-KVA", Verdict::NotPlain, "ACE label last, upper case"},
        VerdictCase{"a_b.xN--x", Verdict::NotPlain, "an earlier refused label does not decide"},
        VerdictCase{"..xn--", Verdict::NotPlain, "ACE prefix alone after empty labels"},
        VerdictCase{"xn-a.com", Verdict::Accepted, "one hyphen is no prefix"},
        VerdictCase{"axn--b.com", Verdict::Accepted, "prefix inside a label"},
        VerdictCase{"b\u00fccher.de", Verdict::NotPlain, "non-ASCII byte"},
        VerdictCase{"a_b.c\u00e9", Verdict::NotPlain, "non-ASCII byte after a refused label"}),
    quillet::testing_support::named_by<&VerdictCase::why>);

TEST(CopyAsciiLower, LowersExactlyTheAsciiCapitals) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Sized beforehand because copy_ascii_lower gets a bare pointer and cannot grow the string.
    std::string out(all.size(), '\0');
    quillet::copy_ascii_lower(out.data(), all);
    for (int b = 0; b < 256; ++b) {
        // 'A' (65) must become 97 and 'Z' (90) must become 122, while the neighbours '@' and '['
        // and all bytes from 128 up must come back unchanged.
        const int expected = b >= 'A' && b <= 'Z' ? b + 32 : b;
        // Where char is signed, bytes from 128 up would read as negative numbers and never equal b
        // without this cast.
        EXPECT_EQ(static_cast<unsigned char>(out[b]), expected) << b;
    }
}

}  // namespace
