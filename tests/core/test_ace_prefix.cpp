/*
 * Checks that starts_with_ace_prefix accepts "xn--" in the four mixes of letter case, with or
 * without text after it, and refuses shorter, shifted or misspelt starts.
 */
#include "domain/ace_prefix.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(AcePrefix, InAnyLetterCase) {
    for (std::string_view label : {"xn--"sv, "XN--a"sv, "xN--"sv, "Xn--bcher-kva"sv}) {
        EXPECT_TRUE(quillet::starts_with_ace_prefix(label)) << label;
    }
}

TEST(AcePrefix, NearMisses) {
    for (std::string_view label : {""sv, "xn-"sv, "xn-a-"sv, "yn--"sv, "x n--"sv, "xm--"sv}) {
        EXPECT_FALSE(quillet::starts_with_ace_prefix(label)) << label;
    }
}

}  // namespace
