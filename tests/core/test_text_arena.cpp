// The arena of batch_is_valid's copies: UTF-8 texts and code units of every width, packed
// together, each copy equal to its source and aligned for its units, across blocks.
#include "lib/text_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

template <class Unit>
std::vector<Unit> units_of(std::size_t count, std::uint32_t seed) {
    std::vector<Unit> units(count);
    for (std::size_t i = 0; i < count; ++i) units[i] = static_cast<Unit>(seed * 2654435761u + i);
    return units;
}

template <class Unit>
void expect_copied(quillet::python::TextArena& arena, std::size_t count, std::uint32_t seed) {
    const std::vector<Unit> source = units_of<Unit>(count, seed);
    const std::span<const Unit> copy = arena.copy(source.data(), source.size());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.data()) % alignof(Unit), 0u) << count;
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), source.begin(), source.end())) << count;
}

TEST(TextArena, MixedCopiesStayAlignedAndWhole) {
    quillet::python::TextArena arena;
    std::vector<std::pair<std::string, std::string_view>> texts;
    // Odd-sized texts between unit copies push the cursor off every alignment; sizes near and
    // above the block size start new blocks, one of its own size.
    const std::size_t sizes[] = {0, 1, 3, 7, 13, 255, (1u << 20) - 5, (1u << 20) + 9, 2};
    std::uint32_t seed = 1;
    for (const std::size_t size : sizes) {
        std::string text(size % 4096 + 1, static_cast<char>('a' + seed % 26));
        texts.emplace_back(text, arena.copy(text));
        expect_copied<std::uint16_t>(arena, size / 2 + 1, seed++);
        expect_copied<std::uint8_t>(arena, size % 5, seed++);
        expect_copied<std::uint32_t>(arena, size / 4 + 1, seed++);
    }
    // Earlier copies are intact after every later one.
    for (const auto& [text, copy] : texts) EXPECT_EQ(copy, text);
}

}  // namespace
