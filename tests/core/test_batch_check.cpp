#include "lib/batch_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/fast_is_valid.h"

namespace {

using quillet::batch_check;
using quillet::fast_is_valid;
using namespace std::string_view_literals;

TEST(BatchCheck, EmptyListAllocatesNothing) {
    const std::vector<std::uint8_t> verdicts = batch_check({}, true);
    EXPECT_TRUE(verdicts.empty());
    EXPECT_EQ(verdicts.capacity(), 0U);
}

TEST(BatchCheck, EqualsOneByOneWithCapacityExactlyN) {
    // One text per tier and verdict, an invalid one between valid ones, and a repeat.
    const std::vector<std::string_view> texts = {
        "user@example.com"sv,
        "not-an-address"sv,
        "user@example.com"sv,
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@example.com"sv,
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@examplecom"sv,
        "jos\xc3\xa9@ab.cd"sv,
        "user@m\xc3\xbcnchen.de"sv,
        "\xc3\xa9@123.45"sv,
        ""sv,
        std::string_view("a\0@b.c", 6),
    };
    for (const bool flag : {true, false}) {
        const std::vector<std::uint8_t> verdicts = batch_check(texts, flag);
        ASSERT_EQ(verdicts.size(), texts.size());
        EXPECT_EQ(verdicts.capacity(), texts.size());
        for (std::size_t k = 0; k < texts.size(); ++k) {
            EXPECT_EQ(verdicts[k], fast_is_valid(texts[k], flag) ? 1 : 0)
                << "element " << k << ", allow_smtputf8=" << flag;
        }
    }
}

TEST(BatchCheck, FlagAppliesToEveryElement) {
    const std::vector<std::string_view> texts = {"jos\xc3\xa9@ab.cd"sv, "jos\xc3\xa9@ab.cd"sv};
    EXPECT_EQ(batch_check(texts, true), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(batch_check(texts, false), (std::vector<std::uint8_t>{0, 0}));
}

TEST(BatchCheck, InvalidElementChangesOnlyItsPosition) {
    const std::vector<std::string_view> texts = {"a@b.c"sv, "a@b"sv, "x@y.z"sv};
    EXPECT_EQ(batch_check(texts, true), (std::vector<std::uint8_t>{1, 0, 1}));
}

TEST(BatchCheckEach, MissingItemsKeepTheirPlaceAndAFailureStopsTheLoop) {
    const std::vector<std::string_view> texts = {"a@b.c"sv, ""sv, "nope"sv, ""sv, "x@y.z"sv};
    // Item 1 is a null, item 3 cannot be read; item 4 must never be asked for.
    std::vector<std::size_t> asked;
    auto source = [&](std::size_t i, std::string_view& text) {
        asked.push_back(i);
        if (i == 1) return quillet::Item::missing;
        if (i == 3) return quillet::Item::failed;
        text = texts[i];
        return quillet::Item::text;
    };
    std::vector<std::uint8_t> verdicts(texts.size(), 0xff);
    EXPECT_FALSE(quillet::batch_check_each(verdicts, true, source));
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3}));
    // The failure comes before its block is checked: nothing of it is written.
    EXPECT_EQ(verdicts, std::vector<std::uint8_t>(texts.size(), 0xff));

    // Without the failure, the null keeps its place between checked texts.
    auto without_failure = [&](std::size_t i, std::string_view& text) {
        if (i == 1) return quillet::Item::missing;
        text = texts[i];
        return quillet::Item::text;
    };
    EXPECT_TRUE(quillet::batch_check_each(verdicts, true, without_failure));
    EXPECT_EQ(verdicts,
              (std::vector<std::uint8_t>{quillet::kValid, quillet::kMissing, quillet::kInvalid,
                                         quillet::kInvalid, quillet::kValid}));
}

// Several blocks of the kernel's batch entry, the last one partial, with every kind of item
// at block edges: nulls, items the source judged itself, texts that only the Unicode tier
// decides, and long ones.
TEST(BatchCheckEach, EveryItemGetsItsOwnVerdictAcrossBlocks) {
    const std::vector<std::string_view> pool = {
        "user@example.com"sv,
        "jos\xc3\xa9@ab.cd"sv,
        "user@m\xc3\xbcnchen.de"sv,
        "nope"sv,
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@example.com"sv,
        "\xc3\xa9@123.45"sv,
        "a@b"sv,
    };
    const std::size_t count = 3 * quillet::kTiersBlockSize + 5;
    auto kind = [](std::size_t i) {
        return i % 11 == 0  ? quillet::Item::missing
               : i % 5 == 0 ? quillet::Item::valid
                            : quillet::Item::text;
    };
    for (const bool flag : {true, false}) {
        // A judged item's verdict is the source's alone: the text in the view is not looked at.
        auto source = [&](std::size_t i, std::string_view& text) {
            const quillet::Item item = kind(i);
            text = pool[i % pool.size()];
            if (item != quillet::Item::valid) return item;
            text = "not an address";
            return fast_is_valid(pool[i % pool.size()], flag) ? quillet::Item::valid
                                                              : quillet::Item::invalid;
        };
        std::vector<std::uint8_t> verdicts(count, 0xff);
        ASSERT_TRUE(quillet::batch_check_each(verdicts, flag, source));
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t expected = kind(i) == quillet::Item::missing ? quillet::kMissing
                                          : fast_is_valid(pool[i % pool.size()], flag)
                                              ? quillet::kValid
                                              : quillet::kInvalid;
            EXPECT_EQ(verdicts[i], expected) << "item " << i << ", allow_smtputf8=" << flag;
        }
    }
}

}  // namespace
