#include "rules/character_sets.h"

#include <gtest/gtest.h>

#include "reference_checks.h"

namespace {

// Every byte value, each set held against its byte-at-a-time definition: a member added to
// or dropped from the shared table would change every tier at once.
TEST(CharacterSets, EveryByteValueAgainstTheReferenceDefinitions) {
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        SCOPED_TRACE(b);
        EXPECT_EQ(quillet::is_local_byte(byte), quillet::reference::in_local_set(byte));
        EXPECT_EQ(quillet::is_label_byte(byte), quillet::reference::in_label_set(byte));
        EXPECT_EQ(quillet::is_digit(byte), b >= '0' && b <= '9');
        EXPECT_EQ(quillet::in_class(byte, quillet::kLetterByte),
                  (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'));
        EXPECT_EQ(quillet::in_class(byte, quillet::kUpperByte), b >= 'A' && b <= 'Z');
        EXPECT_EQ(quillet::in_class(byte, quillet::kDotByte), b == '.');
        EXPECT_EQ(quillet::in_class(byte, quillet::kHighByte), b >= 0x80);
    }
}

}  // namespace
