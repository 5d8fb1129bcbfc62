#include "fastpath/fast_check.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using quillet::fast_check;
using namespace std::string_view_literals;

constexpr std::optional<bool> kNoVerdict = std::nullopt;

struct Case {
    std::string text;
    std::optional<bool> expected;
    const char* why;
};

std::string verdict_name(std::optional<bool> v) {
    return v ? (*v ? "true" : "false") : "no verdict";
}

class FastCheckTable : public testing::TestWithParam<Case> {};

TEST_P(FastCheckTable, Verdict) {
    const Case& c = GetParam();
    EXPECT_EQ(verdict_name(fast_check(c.text)), verdict_name(c.expected))
        << c.why << " (" << c.text.size() << " bytes)";
}

const std::string kE = "\xc3\xa9";  // U+00E9, two bytes

std::string repeat(std::size_t n, char c) { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    AllAscii, FastCheckTable,
    testing::Values(
        Case{"", false, "empty"},
        Case{"a@", false, "two bytes"},
        Case{"a@.", true, "three bytes: letter, '@', '.'"},
        Case{"user@example.com", true, "plain address"},
        Case{"@example.com", false, "'@' first"},
        Case{"user.name@", false, "'@' last"},
        Case{"first.last@example", false, "only '.' before the '@'"},
        Case{"user.example.com", false, "no '@'"},
        Case{"a@b@c.d", false, "two '@'"},
        Case{"a@b.c@", false, "second '@' last"},
        Case{"a b\x01" "cdefgh@ex.com", true, "space and control byte pass: no classes"},
        Case{"..a..@..", true, "no dot rules"},
        Case{std::string("a\0@b.c", 6), true, "NUL is an ordinary byte"},
        Case{"a@b" + repeat(251, '.'), true, "254 bytes"},
        Case{"a@b" + repeat(252, '.'), false, "255 bytes"}));

INSTANTIATE_TEST_SUITE_P(
    NonAscii, FastCheckTable,
    testing::Values(
        Case{kE + "@ex.com", kNoVerdict, "passes the pre-checks: the Unicode tier decides"},
        Case{"a@" + kE + ".com", kNoVerdict, "non-ASCII domain"},
        Case{kE, false, "two bytes"},
        Case{kE + "xyz", false, "no '@'"},
        Case{kE + "@a@b.c", false, "second '@' after the non-ASCII byte"},
        Case{"a@" + kE + "@b.c", false, "second '@' found only by the search from the start"},
        Case{"@" + kE + ".com", false, "empty local part"},
        Case{repeat(62, 'a') + kE + "@ex.com", kNoVerdict, "64-byte local part"},
        Case{repeat(63, 'a') + kE + "@ex.com", false, "65-byte local part"},
        Case{kE + "@a.", false, "two-byte domain"},
        Case{kE + "@.", false, "one-byte domain"},
        Case{kE + "@a.b", kNoVerdict, "three-byte domain"},
        Case{kE + "@example", false, "no '.' in the domain"},
        Case{kE + ".x@example", false, "only '.' before the '@'"},
        Case{" " + kE + "@ex.com ", kNoVerdict, "untrimmed text; spaces are the next tier's"},
        Case{"a@" + repeat(249, 'b') + ".c" + kE, false, "255 bytes"},
        Case{"a@" + repeat(248, 'b') + ".c" + kE, kNoVerdict, "254 bytes"},
        Case{"a b@" + kE + ".com", kNoVerdict, "ASCII local part with a space: next tier"}));

TEST(FastCheckGuardPage, NoReadPastTheEnd) {
    // Texts end at the last byte of a readable page followed by an inaccessible one, so any
    // read past the end faults.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    char* base = static_cast<char*>(p);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    const std::string_view fills[] = {
        "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz@example.com"sv,
        "abcdefghijklmnopqrstuvwxyz\xc3\xa9" "abcdefghijklmnopqrstuvwxyz@ex.com"sv,
        "abcdefghijklmnopqrstuvwxyz@abcdefghijklmnopqrstuvwxyzabcdefghijk"sv,
    };
    for (const std::string_view fill : fills) {
        for (std::size_t length = 0; length <= fill.size(); ++length) {
            char* start = base + page - length;
            std::memcpy(start, fill.data() + fill.size() - length, length);
            (void)fast_check(std::string_view(start, length));
        }
    }
    munmap(base, 2 * page);
}

}  // namespace
