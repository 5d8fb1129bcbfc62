#include "validator/local_characters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "code_unit_forms.h"
#include "each_kernel.h"
#include "guard_page.h"
#include "repeated_text.h"
#include "rules/character_sets.h"
#include "simd/kernel_table.h"
#include "unicode/nfc.h"
#include "unicode/str_units.h"
#include "unicode/utf8.h"
#include "validator/local_part_rules_by_mask.h"
#include "validator/trim_whitespace.h"

namespace {

using quillet::testing_support::repeat;

using quillet::check_local_characters;
using quillet::LocalScan;
using Kind = quillet::ValidationErrorKind;

std::string describe(const LocalScan& scan) {
    if (scan.kind) return "kind " + std::to_string(static_cast<int>(*scan.kind));
    return std::string("non_ascii ") + (scan.non_ascii ? "1" : "0") + ", nfc " +
           (scan.nfc ? "1" : "0") + ", continuation " + std::to_string(scan.continuation_bytes);
}

// The pass read from each code-unit form a str could hold `local` in, followed by an '@' and
// more, as the units of a whole address are.
template <class Check>
void for_each_unit_form(std::string_view local, Check&& check) {
    const auto forms = quillet::testing_support::code_unit_forms(std::string(local) + "@x.y");
    ASSERT_TRUE(forms.has_value()) << "not well-formed UTF-8";
    quillet::testing_support::for_each_form(*forms, [&](auto units, const char* width) {
        check(quillet::unicode::CodeUnitText(units), width);
    });
}

// The pass read from the local part's own code units, in each form a str could hold it in,
// must say `want` too: the walk, and the pass without a branch per character wherever it
// answers (64 units or fewer, narrowed and classified by the active kernel).
void expect_from_own_units(std::string_view local, bool allow_smtputf8, const std::string& want,
                           const std::string& why) {
    const auto forms = quillet::testing_support::code_unit_forms(local);
    ASSERT_TRUE(forms.has_value()) << "not well-formed UTF-8";
    quillet::testing_support::for_each_form(*forms, [&](auto units, const char* width) {
        const std::string label = why + " (" + width + ", own units)";
        EXPECT_EQ(describe(check_local_characters(units, allow_smtputf8)), want) << label;
        if (units.empty() || units.size() > 64) return;
        std::string narrowed;
        for (const auto unit : units) narrowed += static_cast<char>(unit < 0x80 ? unit : 0x80);
        const quillet::ChunkBits classes = quillet::active_kernel().classify_short_text(narrowed);
        const auto plain =
            quillet::check_local_characters_by_classes(units, classes, allow_smtputf8);
        if (plain) {
            EXPECT_EQ(describe(*plain), want) << label << ", without branches";
        }
        // And it answers for every part it is for: one that passes, in NFC, with no '.' at
        // either end.
        const LocalScan walked = check_local_characters(units, allow_smtputf8);
        if (!walked.kind && walked.nfc && local.front() != '.' && local.back() != '.') {
            EXPECT_TRUE(plain.has_value()) << label << ", without branches";
        }
    });
}

// ---------------------------------------------------------------------------------------
// Each rule of the pass, and where a fast form could misplace it: the first and last byte,
// the 16-byte length from which an ASCII part is classified whole, the 64th byte.

struct ScanCase {
    std::string local;
    bool allow_smtputf8;
    std::optional<Kind> kind;  // nothing: passed, with the facts below
    bool nfc = true;
    std::size_t continuation_bytes = 0;
    std::string why;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.why; }

LocalScan passed(const ScanCase& c) {
    LocalScan scan;
    scan.non_ascii = !quillet::is_all_ascii(c.local);
    scan.nfc = c.nfc;
    scan.continuation_bytes = c.continuation_bytes;
    return scan;
}

std::string expected(const ScanCase& c) {
    return c.kind ? describe(LocalScan{c.kind}) : describe(passed(c));
}

class LocalCharacters : public quillet::testing_support::EachKernelRow<ScanCase> {};

TEST_P(LocalCharacters, FromUtf8) {
    const ScanCase& c = row();
    EXPECT_EQ(describe(check_local_characters(c.local, c.allow_smtputf8)), expected(c)) << c.why;
}

TEST_P(LocalCharacters, FromCodeUnits) {
    const ScanCase& c = row();
    for_each_unit_form(c.local, [&](const quillet::unicode::CodeUnitText& units, const char* w) {
        EXPECT_EQ(describe(check_local_characters(c.local, units, c.allow_smtputf8)), expected(c))
            << c.why << " (" << w << ")";
    });
    expect_from_own_units(c.local, c.allow_smtputf8, expected(c), c.why);
}

const std::string k63 = repeat("a", 63);
const std::string k15 = repeat("a", 15);

const std::vector<ScanCase> kScanRows = {
    // Passed, with what normalizing will need.
    {"user", true, std::nullopt, true, 0, "ASCII"},
    {"!#$%&'*+-/=?^_`{|}~", false, std::nullopt, true, 0, "every symbol"},
    {repeat("a", 64), true, std::nullopt, true, 0, "64 ASCII bytes, classified"},
    {repeat("a.", 31) + "ab", true, std::nullopt, true, 0, "64 bytes of single dots"},
    {"j\u00f6rg", true, std::nullopt, true, 1, "two-byte letter"},
    {"\u7528\u6237", true, std::nullopt, true, 4, "three-byte letters"},
    {"\U0001D49Cx", true, std::nullopt, true, 3, "four-byte letter"},
    {repeat("\u00e9", 32), true, std::nullopt, true, 32, "64 bytes of two-byte letters"},
    {"\u00a0\u200a\u200e\ufefe\uff00", true, std::nullopt, true, 9, "beside forbidden points"},
    {"e\u0301", true, std::nullopt, false, 1, "mark that NFC composes: maybe"},
    {"\u0958", true, std::nullopt, false, 2, "excluded from composition: no"},
    {"\u037e", true, std::nullopt, false, 1, "singleton to ';': no"},
    {"\U0001D15E", true, std::nullopt, false, 3, "no, above U+FFFF"},
    {"\u1100\u1161", true, std::nullopt, false, 4, "Hangul vowel after a leading consonant"},
    {"\uac00", true, std::nullopt, true, 2, "Hangul syllable"},
    {"a\u0334\u0316", true, std::nullopt, true, 2, "marks in canonical order"},
    {"a\u0316\u0334", true, std::nullopt, false, 2, "marks out of canonical order"},
    {"\u0316a\u0334", true, std::nullopt, true, 2, "an ASCII letter between marks"},
    {"\u0316\u00e9\u0334", true, std::nullopt, true, 3, "a two-byte starter between marks"},
    {"\u0316\u4e00\u0334", true, std::nullopt, true, 4, "a three-byte starter between marks"},
    // The leftmost of '..' and a refused character decides.
    {"a..b(", true, Kind::ConsecutiveDots, true, 0, "'..' before '('"},
    {"a(b..", true, Kind::InvalidCharacter, true, 0, "'(' before '..'"},
    {"..", true, Kind::ConsecutiveDots, true, 0, "'..' at the first bytes"},
    {"(a", true, Kind::InvalidCharacter, true, 0, "refused first byte"},
    {"a\x7f", true, Kind::InvalidCharacter, true, 0, "refused last byte"},
    {k15 + " ", true, Kind::InvalidCharacter, true, 0, "refused 16th byte"},
    {k15.substr(1) + ",", true, Kind::InvalidCharacter, true, 0, "refused 15th and last byte"},
    {k63 + "\"", true, Kind::InvalidCharacter, true, 0, "refused 64th byte"},
    {repeat("a", 62) + "..", true, Kind::ConsecutiveDots, true, 0, "'..' ending at byte 64"},
    {repeat("a", 20) + "..(", true, Kind::ConsecutiveDots, true, 0, "'..' then '(', classified"},
    {repeat("a", 20) + "(..", true, Kind::InvalidCharacter, true, 0, "'(' then '..', classified"},
    {std::string("a\0b", 3), true, Kind::InvalidCharacter, true, 0, "NUL byte"},
    {"a.\u00e9.b", true, std::nullopt, true, 1, "dots around a non-ASCII letter"},
    {"\u00e9..a", true, Kind::ConsecutiveDots, true, 0, "'..' after a non-ASCII letter"},
    // Without SMTPUTF8 a non-ASCII character is refused where it stands.
    {"\u00e9", false, Kind::InvalidCharacter, true, 0, "non-ASCII refused"},
    {"a..\u00e9", false, Kind::ConsecutiveDots, true, 0, "'..' before the non-ASCII"},
    {"\u00e9..a", false, Kind::InvalidCharacter, true, 0, "non-ASCII before '..'"},
    {k63 + "\u00e9", false, Kind::InvalidCharacter, true, 0, "non-ASCII after 63 bytes"},
    // Forbidden code points, only when nothing else is refused.
    {"\u0080a", true, Kind::InvalidCharacter, true, 0, "first C1 control, first"},
    {"a\u009f", true, Kind::InvalidCharacter, true, 0, "last C1 control, last"},
    {"\u200bx", true, Kind::InvalidCharacter, true, 0, "zero width space, first"},
    {"x\u200c", true, Kind::InvalidCharacter, true, 0, "zero width non-joiner, last"},
    {"\u0915\u094d\u200d", true, Kind::InvalidCharacter, true, 0, "joiner after a virama"},
    {"\ufeff", true, Kind::InvalidCharacter, true, 0, "byte order mark alone"},
    {repeat("a", 62) + "\u0085", true, Kind::InvalidCharacter, true, 0, "C1 in bytes 63 and 64"},
    {repeat("a", 61) + "\ufeff", true, Kind::InvalidCharacter, true, 0, "BOM in bytes 62 to 64"},
    {k15 + "\u200b", true, Kind::InvalidCharacter, true, 0, "forbidden from the 16th byte"},
    {"e\u0301\u200b", true, Kind::InvalidCharacter, true, 0, "forbidden after a maybe"},
    {"\u200b..", true, Kind::ConsecutiveDots, true, 0, "'..' after a forbidden point"},
    {"\u200b(", true, Kind::InvalidCharacter, true, 0, "'(' after a forbidden point"},
    {"\u200b", false, Kind::InvalidCharacter, true, 0, "forbidden without SMTPUTF8"},
};

INSTANTIATE_TEST_SUITE_P(Rows, LocalCharacters,
                         testing::Combine(quillet::testing_support::kEveryKernel,
                                          testing::ValuesIn(kScanRows)),
                         quillet::testing_support::kernel_and_named_by<&ScanCase::why>);

// ---------------------------------------------------------------------------------------
// Ill-formed UTF-8, which no str gives but the core accepts: read as a byte-at-a-time walk
// reads it, each byte that begins no well-formed sequence passed over.

struct IllFormedCase {
    std::string local;
    std::optional<Kind> kind;
    std::string why;
};

void PrintTo(const IllFormedCase& c, std::ostream* out) { *out << c.why; }

class LocalCharactersIllFormed : public testing::TestWithParam<IllFormedCase> {};

TEST_P(LocalCharactersIllFormed, QuickCheckSaysNo) {
    const IllFormedCase& c = GetParam();
    const LocalScan scan = check_local_characters(c.local, true);
    EXPECT_EQ(scan.kind, c.kind) << c.why;
    if (!c.kind) {
        EXPECT_TRUE(scan.non_ascii) << c.why;
        EXPECT_FALSE(scan.nfc) << c.why;
    }
}

const std::vector<IllFormedCase> kIllFormedRows = {
    {"\xff", std::nullopt, "byte that leads nothing"},
    {"a\xc3", std::nullopt, "sequence cut by the end"},
    {"\x80\x85", std::nullopt, "continuation bytes alone"},
    {"\xc0\xae", std::nullopt, "overlong '.'"},
    {"\xed\xa0\x80", std::nullopt, "surrogate"},
    {"\xf4\x90\x80\x80", std::nullopt, "above U+10FFFF"},
    {"\xc3(", Kind::InvalidCharacter, "'(' right after a cut sequence"},
    {"\xe2\x80..", Kind::ConsecutiveDots, "'..' right after a cut sequence"},
    {"\xe2\xc2\x85", Kind::InvalidCharacter, "C1 control right after a broken lead"},
    {"\xe2\x80\xe2\x80\x8b", Kind::InvalidCharacter, "zero width space after a cut one"},
    {repeat("a", 40) + "\xff", std::nullopt, "long part, ill-formed at the end"},
};

INSTANTIATE_TEST_SUITE_P(Rows, LocalCharactersIllFormed, testing::ValuesIn(kIllFormedRows),
                         quillet::testing_support::named_by<&IllFormedCase::why>);

// ---------------------------------------------------------------------------------------
// Code units that cannot be those of the text are not trusted: the UTF-8 decides.

TEST(LocalCharactersUnits, UnitsOfAnotherTextFallBackToTheUtf8) {
    const std::string local = "j\u00f6rg";
    const std::vector<std::uint16_t> too_few = {'j', 0xF6};
    const std::vector<std::uint16_t> too_long = {'j', 0x4E00, 0x4E00, '@'};
    const std::vector<std::uint16_t> refused = {'j', 0xF6, '(', 'g', '@'};
    const std::string plain = describe(check_local_characters(local, true));
    for (const auto* units : {&too_few, &too_long}) {
        const quillet::unicode::CodeUnitText text{std::span<const std::uint16_t>(*units)};
        EXPECT_EQ(describe(check_local_characters(local, text, true)), plain);
    }
    // Same length in UTF-8: nothing tells them apart, and the units are read.
    const quillet::unicode::CodeUnitText text{std::span<const std::uint16_t>(refused)};
    EXPECT_EQ(check_local_characters(local, text, true).kind, Kind::InvalidCharacter);
}

// ---------------------------------------------------------------------------------------
// Every read stays inside the local part: each length up to 64 ends at an unreadable page.

class LocalCharactersGuardPage : public quillet::testing_support::EachKernel {};

TEST_P(LocalCharactersGuardPage, ReadsStayInside) {
    quillet::testing_support::GuardPage page;
    if (!page.ready()) GTEST_SKIP() << "no guard page";
    for (const std::string_view piece : {"a", "\u00e9", "\u4e00", "\U0001D49C", "\u200b"}) {
        for (std::size_t n = piece.size(); n <= 64; ++n) {
            const std::string text = repeat("b", n - piece.size()) + std::string(piece);
            const std::string_view placed = page.place(text);
            EXPECT_EQ(describe(check_local_characters(placed, true)),
                      describe(check_local_characters(text, true)))
                << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LocalCharactersGuardPage, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

// ---------------------------------------------------------------------------------------
// The pass against its rules stated plainly on bytes, over local parts built from pieces
// that sit on those rules' edges, at lengths around 16 and 64 bytes; from both forms, on
// every kernel.

// The rules as a byte-at-a-time reading: an ASCII byte is a whole character; the forbidden
// code points are the byte patterns that encode them.
LocalScan check_by_the_rules(std::string_view local, bool allow_smtputf8) {
    for (std::size_t i = 0; i < local.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(local[i]);
        if (b == '.' && i > 0 && local[i - 1] == '.') return {Kind::ConsecutiveDots};
        if (b < 0x80 && b != '.' && !quillet::is_local_byte(b)) return {Kind::InvalidCharacter};
        if (b >= 0x80 && !allow_smtputf8) return {Kind::InvalidCharacter};
    }
    for (std::size_t i = 0; i + 1 < local.size(); ++i) {
        const std::string_view from = local.substr(i);
        const unsigned char second = static_cast<unsigned char>(from[1]);
        const bool c1_control = from[0] == '\xc2' && second >= 0x80 && second <= 0x9f;
        if (c1_control || from.starts_with("\xe2\x80\x8b") || from.starts_with("\xe2\x80\x8c") ||
            from.starts_with("\xe2\x80\x8d") || from.starts_with("\xef\xbb\xbf")) {
            return {Kind::InvalidCharacter};
        }
    }
    LocalScan scan;
    scan.non_ascii = !quillet::is_all_ascii(local);
    scan.nfc = quillet::unicode::is_nfc_quick_utf8(local);
    for (const char b : local) scan.continuation_bytes += (b & 0xC0) == 0x80;
    return scan;
}

std::string make_local(std::mt19937& random, bool well_formed) {
    static const std::vector<std::string> kPieces = {
        "a",      "Z",      "9",      "~",          ".",         "..",     "(",
        " ",      "\x7f",   "\u00e9", "\u00a0",     "\u0085",    "\u009f", "\u0301",
        "\u0316", "\u0334", "\u0958", "\u037e",     "\u4e00",    "\u200b", "\u200d",
        "\ufeff", "\uac00", "\u1161", "\U0001D49C", "\U0001D15E"};
    static const std::vector<std::string> kBroken = {"\xff", "\xc3", "\x80", "\xe2\x80",
                                                     "\xed\xa0\x80"};
    std::string local;
    const std::size_t target = random() % 2 ? 10 + random() % 12 : 56 + random() % 12;
    while (local.size() < target) {
        const bool broken = !well_formed && random() % 8 == 0;
        const auto& from = broken ? kBroken : kPieces;
        // Mostly letters, so that offences come late or not at all.
        local += random() % 3 ? std::string("b") : from[random() % from.size()];
    }
    return local;
}

class LocalCharactersProperty : public quillet::testing_support::EachKernel {};

TEST_P(LocalCharactersProperty, FollowsTheRulesFromEitherForm) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 4000; ++round) {
        const std::string local = make_local(random, round % 4 != 0);
        const bool well_formed = quillet::unicode::is_well_formed_utf8(local);
        for (const bool allow : {true, false}) {
            const std::string want = describe(check_by_the_rules(local, allow));
            const LocalScan from_utf8 = check_local_characters(local, allow);
            if (!well_formed) {
                // The verdict counts, and normalizing must follow; the other facts of
                // ill-formed text mean nothing.
                ASSERT_EQ(from_utf8.kind, check_by_the_rules(local, allow).kind) << local;
                if (!from_utf8.kind) {
                    ASSERT_FALSE(from_utf8.nfc) << local;
                }
                continue;
            }
            ASSERT_EQ(describe(from_utf8), want) << local << ", allow " << allow;
            for_each_unit_form(
                local, [&](const quillet::unicode::CodeUnitText& units, const char* width) {
                    ASSERT_EQ(describe(check_local_characters(local, units, allow)), want)
                        << local << ", " << width << ", allow " << allow;
                });
            expect_from_own_units(local, allow, want, local);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LocalCharactersProperty, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

// ---------------------------------------------------------------------------------------
// The faster forms of the rules of characters and dots against the walk, both ways: the mask
// form on narrowed code units (the fast check's and in-place validation's) and the fast
// check's walk up to the '@' must accept exactly the local parts that are not empty, have no
// '.' first or last, and pass the walk. No piece is a forbidden code point, which only the
// walk looks up.

// Whether the walk and the edge rules of full validation let `local` through.
bool passes_the_walk(std::string_view local, bool allow_smtputf8) {
    return !local.empty() && local.front() != '.' && local.back() != '.' &&
           !check_local_characters(local, allow_smtputf8).kind;
}

// The code units of a str holding `text`, narrowed to bytes: a non-ASCII unit as 0x80.
std::string narrowed_units(std::string_view text) {
    std::u32string units;
    EXPECT_TRUE(quillet::unicode::decode_utf8(text, units)) << text;
    std::string narrowed;
    for (const char32_t unit : units) narrowed += static_cast<char>(unit < 0x80 ? unit : 0x80);
    return narrowed;
}

// The mask form on the narrowed code units of `local`, after `lead` units that are not its
// own (the whitespace the fast check's trim passes over).
bool passes_by_mask(std::string_view lead, std::string_view local, bool allow_smtputf8) {
    const std::string narrowed = narrowed_units(std::string(lead) + std::string(local));
    const quillet::ChunkBits classes = quillet::active_kernel().classify_short_text(narrowed);
    return quillet::local_part_passes_by_mask(classes, lead.size(), narrowed.size(),
                                              allow_smtputf8);
}

class LocalPartForms : public quillet::testing_support::EachKernel {};

TEST_P(LocalPartForms, AcceptExactlyWhatTheWalkAccepts) {
    const std::string_view pieces[] = {"a",    ".",      "~",      "(",         " ",
                                       "\x7f", "\u00e9", "\u4e00", "\U0001D49C"};
    std::vector<std::string> locals = {""};
    for (std::size_t from = 0, length = 1; length <= 4; ++length) {
        const std::size_t to = locals.size();
        for (std::size_t k = from; k < to; ++k) {
            for (const std::string_view piece : pieces)
                locals.push_back(locals[k] + std::string(piece));
        }
        from = to;
    }
    // At the 64-byte limit, with an offence or a dot at either end.
    for (const std::string_view piece : pieces) {
        for (const std::size_t fill : {58u, 62u, 63u}) {
            locals.push_back(std::string(piece) + repeat("b", fill));
            locals.push_back(repeat("b", fill) + std::string(piece));
        }
    }
    std::size_t accepted = 0;
    std::size_t refused = 0;
    for (const std::string& local : locals) {
        for (const bool allow : {true, false}) {
            const bool want = passes_the_walk(local, allow);
            (want ? accepted : refused) += 1;
            const std::optional<std::size_t> at =
                quillet::fast_check_local_part(local + "@x.y", allow);
            ASSERT_EQ(at.has_value(), want && local.size() <= 64)
                << "\"" << local << "\", allow " << allow;
            if (at) {
                ASSERT_EQ(*at, local.size()) << local;
            }
            if (narrowed_units(local).size() + 1 > quillet::kMaskWidth) continue;
            ASSERT_EQ(passes_by_mask("", local, allow), want)
                << "\"" << local << "\", allow " << allow;
            ASSERT_EQ(passes_by_mask(" ", local, allow), want)
                << "\" " << local << "\", allow " << allow;
        }
    }
    EXPECT_GT(accepted, 1000u);
    EXPECT_GT(refused, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, LocalPartForms, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

}  // namespace
