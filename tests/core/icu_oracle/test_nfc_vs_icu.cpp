// Our NFC against ICU's on every code point alone, as a one-character local part would be
// normalized. ICU's Unicode data is older: only code points whose data changed since may differ.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "icu_reference.h"
#include "unicode/utf8.h"
#include "validator/normalize.h"

namespace {

using quillet::icu_reference::is_changed_since_icu_data;

TEST(NfcVersusIcu, EveryCodePointAlone) {
    std::size_t allowed_differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text;
        quillet::unicode::append_utf8(c, text);
        const std::string ours = quillet::to_nfc(text);
        const std::optional<std::string> icu = quillet::icu_reference::to_nfc(text);
        ASSERT_TRUE(icu.has_value()) << "ICU refused U+" << std::hex << static_cast<unsigned>(c);
        if (ours == *icu) continue;
        if (is_changed_since_icu_data(c)) {
            ++allowed_differences;
            continue;
        }
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": ours differs from ICU";
    }
    std::printf("NFC differs from ICU on %zu code points, all changed since ICU's data\n",
                allowed_differences);
}

}  // namespace
