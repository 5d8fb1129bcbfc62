#include "simd/byte_classes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "guard_page.h"
#include "reference_checks.h"

namespace {

using quillet::ByteClasses;
using quillet::classify_bytes;
using quillet::is_set;

constexpr std::size_t kLongest = 256;

void expect_classes_of_each_byte(std::string_view text) {
    const ByteClasses<4> c = classify_bytes<4>(text);
    for (std::size_t i = 0; i < kLongest; ++i) {
        const bool inside = i < text.size();
        const auto b = inside ? static_cast<unsigned char>(text[i]) : 0;
        ASSERT_EQ(is_set(c.at, i), inside && b == '@') << i;
        ASSERT_EQ(is_set(c.dot, i), inside && b == '.') << i;
        ASSERT_EQ(is_set(c.hyphen, i), inside && b == '-') << i;
        ASSERT_EQ(is_set(c.high, i), inside && b >= 0x80) << i;
        ASSERT_EQ(is_set(c.local, i), inside && (quillet::reference::in_local_set(b) || b == '.'))
            << "byte " << int(b);
        ASSERT_EQ(is_set(c.label, i), inside && (quillet::reference::in_label_set(b) || b == '.'))
            << "byte " << int(b);
    }
}

TEST(ClassifyBytes, EveryByteValueAtEveryLaneOfAChunk) {
    for (int b = 0; b < 256; ++b) {
        for (std::size_t lane = 0; lane < 16; ++lane) {
            std::string text(16, 'x');
            text[lane] = static_cast<char>(b);
            expect_classes_of_each_byte(text);
        }
    }
}

TEST(ClassifyBytes, AllLengthsUpToTheLimit) {
    std::mt19937 random(3);
    for (std::size_t length = 0; length <= kLongest; ++length) {
        std::string text(length, ' ');
        for (char& c : text) c = static_cast<char>(random());
        expect_classes_of_each_byte(text);
    }
}

TEST(ClassifyBytes, NoReadPastTheEnd) {
    quillet::testing_support::GuardPage guard;
    ASSERT_TRUE(guard.ready());
    const std::string fill(300, '@');
    for (std::size_t length = 0; length <= kLongest; ++length) {
        expect_classes_of_each_byte(guard.place(std::string_view(fill).substr(0, length)));
    }
}

TEST(ClassifyBytes, OneWordMasksMatchTheFirstWordOfFour) {
    const std::string text = "Ab.c-d@e\x80" "f\x01(\"x@y.z-0123456789!#$%&'*+/=?^_`{|}~ <>[]\\;:,zzz";
    ASSERT_LE(text.size(), 64u);
    const ByteClasses<1> one = classify_bytes<1>(text);
    const ByteClasses<4> four = classify_bytes<4>(text);
    EXPECT_EQ(one.at[0], four.at[0]);
    EXPECT_EQ(one.dot[0], four.dot[0]);
    EXPECT_EQ(one.hyphen[0], four.hyphen[0]);
    EXPECT_EQ(one.high[0], four.high[0]);
    EXPECT_EQ(one.local[0], four.local[0]);
    EXPECT_EQ(one.label[0], four.label[0]);
}

TEST(MaskHelpers, ExactlyOne) {
    using Mask = std::array<std::uint64_t, 2>;
    EXPECT_FALSE(quillet::exactly_one(Mask{0, 0}));
    EXPECT_TRUE(quillet::exactly_one(Mask{1u << 12, 0}));
    EXPECT_TRUE(quillet::exactly_one(Mask{0, 1}));
    EXPECT_FALSE(quillet::exactly_one(Mask{(1u << 12) | (1u << 23), 0}));  // two in one word
    EXPECT_FALSE(quillet::exactly_one(Mask{1, 1}));                        // one in each word
}

TEST(MaskHelpers, BitsBelowAcrossWords) {
    EXPECT_EQ(quillet::bits_below(0, 0), 0u);
    EXPECT_EQ(quillet::bits_below(0, 3), 0b111u);
    EXPECT_EQ(quillet::bits_below(0, 64), ~std::uint64_t{0});
    EXPECT_EQ(quillet::bits_below(1, 64), 0u);
    EXPECT_EQ(quillet::bits_below(1, 65), 1u);
    EXPECT_EQ(quillet::bits_below(3, 256), ~std::uint64_t{0});
}

}  // namespace
