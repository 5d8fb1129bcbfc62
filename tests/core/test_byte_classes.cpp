/*
 * Holds each kernel's byte classification against a byte-at-a-time definition of every class. One
 * helper classifies a text, compares all mask positions with the reference sets, and for texts of
 * up to 64 bytes also compares the one-word form with the first word of the long masks. The tests
 * feed it single odd bytes in each lane, random bytes at each length, and texts placed against a
 * guard page.
 */
#include "simd/byte_classes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "each_kernel.h"
#include "guard_page.h"
#include "reference_checks.h"

namespace {

using quillet::TextClasses;
using quillet::testing_support::EachKernel;

// The longest text tried and also the number of mask positions compared.
constexpr std::size_t kLongest = 256;

void expect_classes_of_each_byte(const quillet::Kernel& kernel, std::string_view text) {
    const TextClasses c = kernel.classify_text(text);
    auto is_set = [](const TextClasses::Mask& mask, std::size_t i) {
        return TextClasses::is_set(mask, i);
    };
    // Runs to the full mask width whatever the text's length, so a bit left set behind the end,
    // say from padding or an overlapping read, fails too.
    for (std::size_t i = 0; i < kLongest; ++i) {
        const bool inside = i < text.size();
        const auto b = inside ? static_cast<unsigned char>(text[i]) : 0;
        ASSERT_EQ(is_set(c.at, i), inside && b == '@') << i;
        ASSERT_EQ(is_set(c.dot, i), inside && b == '.') << i;
        ASSERT_EQ(is_set(c.hyphen, i), inside && b == '-') << i;
        ASSERT_EQ(is_set(c.high, i), inside && b >= 0x80) << i;
        // The dot is added by hand here and for labels below: both masks must include it, whether
        // or not the reference set does.
        ASSERT_EQ(is_set(c.local, i), inside && (quillet::reference::in_local_set(b) || b == '.'))
            << "byte " << int(b);
        ASSERT_EQ(is_set(c.label, i), inside && (quillet::reference::in_label_set(b) || b == '.'))
            << "byte " << int(b);
    }
    // The one-word form of a short text, which full validation's shortcut reads, holds the
    // same bits as the first word of the whole-text masks.
    if (text.size() <= 64) {
        const quillet::ChunkBits w = kernel.classify_short_text(text);
        EXPECT_EQ(w.at, c.at[0]);
        EXPECT_EQ(w.dot, c.dot[0]);
        EXPECT_EQ(w.hyphen, c.hyphen[0]);
        EXPECT_EQ(w.high, c.high[0]);
        EXPECT_EQ(w.local, c.local[0]);
        EXPECT_EQ(w.label, c.label[0]);
    }
}

class ClassifyBytes : public EachKernel {};

TEST_P(ClassifyBytes, EveryByteValueAtEveryLaneOfAChunk) {
    // Lengths of a whole chunk of each kernel (8, 32, 64) and of each short form: zero-padded
    // (5, 13), one register of two overlapping halves (24), two overlapping registers (40).
    for (const std::size_t length : {5, 8, 13, 16, 24, 32, 40, 64}) {
        for (int b = 0; b < 256; ++b) {
            for (std::size_t lane = 0; lane < length; ++lane) {
                // The other bytes are the same letter, so a wrong bit can be traced to the one
                // byte that differs or to its lane.
                std::string text(length, 'x');
                text[lane] = static_cast<char>(b);
                expect_classes_of_each_byte(kernel(), text);
            }
        }
    }
}

TEST_P(ClassifyBytes, AllLengthsUpToTheLimit) {
    std::mt19937 random(3);
    for (std::size_t length = 0; length <= kLongest; ++length) {
        std::string text(length, ' ');
        // The cast keeps the low 8 bits of each draw, so all byte values can occur, NUL and
        // non-ASCII bytes included.
        for (char& c : text) c = static_cast<char>(random());
        expect_classes_of_each_byte(kernel(), text);
    }
}

TEST_P(ClassifyBytes, NoReadPastTheEnd) {
    quillet::testing_support::GuardPage guard;
    ASSERT_TRUE(guard.ready());
    // A text of '@' alone must give exactly `length` leading bits in the at mask and none after
    // them.
    const std::string fill(300, '@');
    for (std::size_t length = 0; length <= kLongest; ++length) {
        expect_classes_of_each_byte(kernel(),
                                    guard.place(std::string_view(fill).substr(0, length)));
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ClassifyBytes, quillet::testing_support::kEveryKernel,
                         quillet::testing_support::kernel_name);

}  // namespace
