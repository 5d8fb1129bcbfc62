// The code-unit pass of the fast check: the vector form against the portable one, unit by
// unit, across every block boundary a text of up to 254 units has.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "simd/code_unit_pass.h"

namespace {

using quillet::UnitShape;

// Units that each class of the pass must notice, and their neighbours that it must not.
constexpr char32_t kSpecial[] = {
    '@',    '.',    0x7F,   '?' /* 0x3F, neighbour of '@' */,
    0x80,   0xC0,   0xFF,   0x100 /* narrows above 0xFF */,
    0x7FF,  0x800,  0x4F8B, 0x7FFF,
    0x8000, 0xAC00, 0xD7FF, 0xD800 /* surrogates */,
    0xDBFF, 0xDC00, 0xDFFF, 0xE000,
    0xFFFF,
};

#if QUILLET_X86_KERNELS

template <class Unit>
void expect_same_shape(const std::vector<Unit>& units, const std::string& what) {
    const std::span<const Unit> view(units);
    UnitShape portable;
    UnitShape vector;
    quillet::measure_units_portable(view, portable);
    quillet::measure_units_sse2(view, vector);
    ASSERT_EQ(vector.at, portable.at) << what;
    ASSERT_EQ(vector.dot, portable.dot) << what;
    ASSERT_EQ(vector.high, portable.high) << what;
    ASSERT_EQ(vector.surrogate, portable.surrogate) << what;
    for (std::size_t i = 0; i < units.size(); ++i) {
        ASSERT_EQ(vector.narrowed[i], portable.narrowed[i]) << what << ", unit " << i;
    }
}

// Each special unit, in each width it fits, alone at each position of each length: the
// positions of every block, of the overlapping last block and of the two halves of a short
// text.
template <class Unit>
void every_unit_at_every_position() {
    for (std::size_t n = 0; n <= 254; ++n) {
        for (const char32_t special : kSpecial) {
            if (special > static_cast<Unit>(~Unit{0})) continue;
            for (std::size_t p = 0; p < n; ++p) {
                std::vector<Unit> units(n, 'a');
                units[p] = static_cast<Unit>(special);
                expect_same_shape(units, "U+" + std::to_string(special) + " at " +
                                             std::to_string(p) + " of " + std::to_string(n));
            }
        }
    }
}

TEST(UnitShape, VectorFormAgreesForEachUnitAtEachPosition) {
    every_unit_at_every_position<std::uint8_t>();
    every_unit_at_every_position<std::uint16_t>();
}

// Several classes in one text, in every mix, so that the bits of neighbouring blocks and of
// the overlap meet.
TEST(UnitShape, VectorFormAgreesOnMixedTexts) {
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t n = random() % 255;
        std::vector<std::uint8_t> latin1(n);
        std::vector<std::uint16_t> ucs2(n);
        for (std::size_t i = 0; i < n; ++i) {
            const char32_t c =
                random() % 3 == 0 ? kSpecial[random() % std::size(kSpecial)] : U'a' + random() % 26;
            ucs2[i] = static_cast<std::uint16_t>(c);
            latin1[i] = static_cast<std::uint8_t>(c <= 0xFF ? c : 0xE9);
        }
        expect_same_shape(latin1, "Latin-1 round " + std::to_string(round));
        expect_same_shape(ucs2, "UCS-2 round " + std::to_string(round));
    }
}

#endif

// The form the fast check uses, in each width, against what the units are: nine units, so
// that a vector form reads them as two halves.
TEST(UnitShape, ClassesOfEachUnit) {
    const std::vector<std::uint32_t> ucs4 = {'a', '@', 0xE9, '.', 0x10FFFF, 0xD800, 0x7F, 'y', 'z'};
    const std::vector<std::uint16_t> ucs2 = {'a', '@', 0xE9, '.', 0xFFFF, 0xDFFF, 0x7F, 'y', 'z'};
    const std::vector<std::uint8_t> latin1 = {'a', '@', 0xE9, '.', 0xFF, 0x80, 0x7F, 'y', 'z'};
    const auto check = [](auto units, bool surrogate, const char* width) {
        UnitShape shape;
        quillet::measure_units(units, shape);
        EXPECT_EQ(shape.at, (quillet::UnitBits{0b10})) << width;
        EXPECT_EQ(shape.dot, (quillet::UnitBits{0b1000})) << width;
        EXPECT_EQ(shape.high, (quillet::UnitBits{0b110100})) << width;
        EXPECT_EQ(shape.surrogate, surrogate) << width;
        EXPECT_EQ(std::string(shape.narrowed.data(), 9), "a@\x80.\x80\x80\x7fyz") << width;
    };
    check(std::span<const std::uint32_t>(ucs4), true, "UCS-4");
    check(std::span<const std::uint16_t>(ucs2), true, "UCS-2");
    check(std::span<const std::uint8_t>(latin1), false, "Latin-1");
}

}  // namespace
