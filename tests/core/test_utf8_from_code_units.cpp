// The UTF-8 writer of a str's code units, for each of the three widths, against the core's
// encoder of one code point at a time.
#include "unicode/utf8_from_code_units.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "unicode/utf8.h"

namespace {

using namespace quillet::unicode;

constexpr char kCanary = '\x5A';
constexpr std::size_t kCanarySize = 8;

template <class Unit>
std::string reference_form(const std::vector<Unit>& units) {
    std::string out;
    for (const Unit unit : units) quillet::unicode::append_utf8(static_cast<char32_t>(unit), out);
    return out;
}

// Writes `units` into a room of `room_size` bytes followed by canary bytes, checks that no
// canary was touched and that the three functions agree on a lone surrogate, and returns the
// form (nullopt for a lone surrogate).
template <class Unit>
std::optional<std::string> written_into(const std::vector<Unit>& units, std::size_t room_size) {
    std::vector<char> room(room_size + kCanarySize, kCanary);
    const char* end = write_utf8(units.data(), units.size(), room.data());
    for (std::size_t i = room_size; i < room.size(); ++i) {
        EXPECT_EQ(room[i], kCanary) << "written past the room, at " << i - room_size;
    }
    bool surrogate = false;
    const std::size_t size = utf8_size(units.data(), units.size(), surrogate);
    EXPECT_EQ(end == nullptr, surrogate);
    EXPECT_EQ(quillet::unicode::holds_surrogate(std::span<const Unit>(units)), surrogate);
    if (end == nullptr) return std::nullopt;
    EXPECT_EQ(static_cast<std::size_t>(end - room.data()), size);
    return std::string(room.data(), static_cast<std::size_t>(end - room.data()));
}

// The writer is given the two rooms it is allowed: the bound of its width, and the exact size
// of the form plus one byte.
template <class Unit>
std::optional<std::string> written(const std::vector<Unit>& units) {
    bool surrogate = false;
    const std::size_t size = utf8_size(units.data(), units.size(), surrogate);
    const auto at_bound = written_into(units, units.size() * kMaxUtf8PerUnit<Unit>);
    EXPECT_EQ(written_into(units, size + 1), at_bound);
    return at_bound;
}

// Every code point the width holds, surrogates aside, in runs of 256, each one between two
// ASCII letters: a form written at the wrong length shifts the letter after it.
template <class Unit>
void expect_every_code_point_as_the_core_writes_it(std::uint32_t last) {
    for (std::uint32_t start = 0; start <= last; start += 256) {
        std::vector<Unit> units;
        for (std::uint32_t c = start; c < start + 256 && c <= last; ++c) {
            if (is_surrogate(c)) continue;
            units.push_back(static_cast<Unit>('a'));
            units.push_back(static_cast<Unit>(c));
        }
        units.push_back(static_cast<Unit>('z'));
        ASSERT_EQ(written(units), reference_form(units)) << "run from U+" << std::hex << start;
    }
}

TEST(Utf8FromCodeUnits, OneByteUnits) {
    expect_every_code_point_as_the_core_writes_it<std::uint8_t>(0xFF);
}

TEST(Utf8FromCodeUnits, TwoByteUnits) {
    expect_every_code_point_as_the_core_writes_it<std::uint16_t>(0xFFFF);
}

TEST(Utf8FromCodeUnits, FourByteUnits) {
    expect_every_code_point_as_the_core_writes_it<std::uint32_t>(0x10FFFF);
}

TEST(Utf8FromCodeUnits, EmptyAndNul) {
    EXPECT_EQ(written(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(written(std::vector<std::uint16_t>{0, 0x100, 0}), std::string("\0\xC4\x80\0", 4));
}

TEST(Utf8FromCodeUnits, LoneSurrogatesHaveNoForm) {
    struct Case {
        std::vector<std::uint32_t> units;
        const char* why;
    };
    const Case cases[] = {
        {{0xD800}, "first surrogate, alone"},
        {{0xDFFF}, "last surrogate, alone"},
        {{'a', 'b', 0xDBFF}, "high surrogate at the end"},
        {{0xDC00, 'a'}, "low surrogate at the start"},
        {{0xD83D, 0xDE00}, "a pair written as two units is two lone halves"},
        {{0x1F600, 0xDFFF, 0xE9}, "after a four-byte form, before a two-byte one"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(c.units), std::nullopt) << c.why;
        std::vector<std::uint16_t> narrow;
        bool fits = true;
        for (const std::uint32_t unit : c.units) {
            fits &= unit <= 0xFFFF;
            narrow.push_back(static_cast<std::uint16_t>(unit));
        }
        if (fits) {
            EXPECT_EQ(written(narrow), std::nullopt) << c.why << " (two-byte units)";
        }
    }
}

TEST(Utf8FromCodeUnits, SizeAcrossCountingBlocks) {
    // More units than one counting block, with the only surrogate far past the first block.
    std::vector<std::uint16_t> units(200'000, 0xFFFF);
    bool surrogate = true;
    EXPECT_EQ(utf8_size(units.data(), units.size(), surrogate), 600'000u);
    EXPECT_FALSE(surrogate);
    units.back() = 0xDABC;
    EXPECT_EQ(utf8_size(units.data(), units.size(), surrogate), 600'000u);
    EXPECT_TRUE(surrogate);
    EXPECT_TRUE(quillet::unicode::holds_surrogate(std::span<const std::uint16_t>(units)));
}

}  // namespace
