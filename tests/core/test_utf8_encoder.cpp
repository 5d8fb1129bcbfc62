// The UTF-8 writers of a str's code units, for each of the three widths and each kernel's
// writer of two-byte units, against the core's encoder of one code point at a time.
#include "unicode/utf8_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "each_kernel.h"
#include "simd/kernel_table.h"
#include "simd/ucs2_utf8_encoder.h"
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

template <class Unit>
using Writer = char* (*)(const Unit*, std::size_t, char*) noexcept;

// Writes `units` with `writer` into a room of `room_size` bytes followed by canary bytes,
// checks that no canary was touched, and returns the end of the form (null for a lone
// surrogate) in `end` and the room.
template <class Unit>
std::vector<char> write_into(Writer<Unit> writer, const std::vector<Unit>& units,
                             std::size_t room_size, const char*& end) {
    std::vector<char> room(room_size + kCanarySize, kCanary);
    end = writer(units.data(), units.size(), room.data());
    for (std::size_t i = room_size; i < room.size(); ++i) {
        EXPECT_EQ(room[i], kCanary) << "written past the room, at " << i - room_size;
    }
    return room;
}

// Writes `units` into a room of `room_size` bytes followed by canary bytes, checks that no
// canary was touched, that the three functions agree on a lone surrogate and that every
// writer of the width writes the same, and returns the form (nullopt for a lone surrogate).
template <class Unit>
std::optional<std::string> written_into(const std::vector<Unit>& units, std::size_t room_size) {
    const char* end = nullptr;
    const std::vector<char> room = write_into<Unit>(write_utf8<Unit>, units, room_size, end);
    if constexpr (sizeof(Unit) == 2) {
        // The writer of each kernel this processor runs, through the public call.
        for (const quillet::Kernel* kernel : quillet::supported_kernels()) {
            quillet::use_kernel(*kernel);
            const char* other_end = nullptr;
            const std::vector<char> other =
                write_into<std::uint16_t>(quillet::write_ucs2_as_utf8, units, room_size, other_end);
            EXPECT_EQ(other_end == nullptr, end == nullptr) << kernel->name;
            if (end != nullptr && other_end != nullptr) {
                EXPECT_EQ(std::string_view(other.data(), other_end - other.data()),
                          std::string_view(room.data(), end - room.data()))
                    << kernel->name;
            }
        }
        quillet::testing_support::use_best_kernel();
    }
    bool surrogate = false;
    const std::size_t size = utf8_size(units.data(), units.size(), surrogate);
    EXPECT_EQ(end == nullptr, surrogate);
    EXPECT_EQ(quillet::unicode::holds_surrogate(std::span<const Unit>(units)), surrogate);
    if (end == nullptr) return std::nullopt;
    EXPECT_EQ(static_cast<std::size_t>(end - room.data()), size);
    return std::string(room.data(), static_cast<std::size_t>(end - room.data()));
}

// The writers are given the two rooms they are allowed: the bound of the width, and the exact
// size of the form with the overrun.
template <class Unit>
std::optional<std::string> written(const std::vector<Unit>& units) {
    bool surrogate = false;
    const std::size_t size = utf8_size(units.data(), units.size(), surrogate);
    const auto at_bound = written_into(units, units.size() * kMaxUtf8PerUnit<Unit>);
    EXPECT_EQ(written_into(units, size + kUtf8Overrun), at_bound);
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

// Every sequence of up to seven units from a one-byte, a two-byte and a three-byte character
// and a surrogate: the vector writer takes four units a step and the last four again,
// overlapping, so each length and each mix at each place of a step is covered.
TEST(Utf8FromCodeUnits, EveryShortMixOfWidths) {
    constexpr std::array<std::uint16_t, 4> kAlphabet = {'a', 0x00E9, 0x4E2D, 0xDC00};
    for (std::size_t length = 0; length <= 7; ++length) {
        std::size_t count = 1;
        for (std::size_t k = 0; k < length; ++k) count *= kAlphabet.size();
        for (std::size_t n = 0; n < count; ++n) {
            std::vector<std::uint16_t> units;
            for (std::size_t k = 0, rest = n; k < length; ++k, rest /= kAlphabet.size()) {
                units.push_back(kAlphabet[rest % kAlphabet.size()]);
            }
            const bool surrogate = std::find(units.begin(), units.end(), 0xDC00) != units.end();
            const std::optional<std::string> form = written(units);
            ASSERT_EQ(form.has_value(), !surrogate);
            if (form) {
                ASSERT_EQ(*form, reference_form(units));
            }
        }
    }
}

// Longer mixes, taken by the eight-unit steps and their overlapping last step, with a
// surrogate now and then.
TEST(Utf8FromCodeUnits, LongerMixesOfWidths) {
    constexpr std::array<std::uint16_t, 7> kAlphabet = {'a',    '@',    0x00E9, 0x07FF,
                                                        0x0800, 0xFFFF, 0x4E2D};
    std::mt19937 random(20261215);
    for (int n = 0; n < 20000; ++n) {
        std::vector<std::uint16_t> units(8 + random() % 33);
        for (std::uint16_t& unit : units) unit = kAlphabet[random() % kAlphabet.size()];
        if (n % 16 == 0) units[random() % units.size()] = 0xD800 + random() % 0x800;
        const bool surrogate = std::any_of(units.begin(), units.end(),
                                           [](std::uint16_t unit) { return is_surrogate(unit); });
        const std::optional<std::string> form = written(units);
        ASSERT_EQ(form.has_value(), !surrogate);
        if (form) {
            ASSERT_EQ(*form, reference_form(units));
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
