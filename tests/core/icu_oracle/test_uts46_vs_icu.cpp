// Our UTS #46 ToASCII against ICU's on every code point, in three surroundings that reach
// different rules: the code point as a whole name (mapping, dots, a leading mark), inside a
// left-to-right label and inside a right-to-left label (the bidi rule, the joiner rules).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "icu_reference.h"
#include "reference/idna.h"
#include "unicode/utf8.h"

namespace {

using quillet::icu_reference::is_changed_since_icu_data;

struct Surrounding {
    const char* before;
    const char* after;
};

constexpr Surrounding kSurroundings[] = {
    {"", ""},
    {"a", "b.com"},
    {"\u05d0", "\u05d0.com"},
};

std::string describe(const std::optional<std::string>& result) {
    return result ? "\"" + *result + "\"" : std::string("error");
}

TEST(Uts46VersusIcu, EveryCodePointInEverySurrounding) {
    std::size_t allowed_differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        for (const Surrounding& around : kSurroundings) {
            std::string name = around.before;
            quillet::unicode::append_utf8(c, name);
            name += around.after;
            const std::optional<std::string> ours = quillet::idna_to_ascii(name);
            const std::optional<std::string> icu = quillet::icu_reference::to_ascii(name);
            if (ours == icu) continue;
            if (is_changed_since_icu_data(c)) {
                ++allowed_differences;
                continue;
            }
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " in \"" << name
                          << "\": ours " << describe(ours) << ", ICU " << describe(icu);
        }
    }
    std::printf("disagreements with ICU on code points changed since its Unicode data: %zu\n",
                allowed_differences);
}

}  // namespace
