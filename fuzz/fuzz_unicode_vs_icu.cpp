// Our UTS #46 ToASCII and NFC against ICU's on arbitrary bytes. Ill-formed UTF-8 must be
// refused by ToASCII, never read past; well-formed text gets ICU's answer, unless it holds
// a code point whose data changed between ICU's Unicode version and ours.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "icu_reference.h"
#include "reference/idna.h"
#include "unicode/punycode.h"
#include "validator/normalize.h"

namespace {

// Whether an "xn--" label of `ascii` stands for 1000 code points or more: ICU's Punycode
// encoder refuses such a label (its MAX_CP_COUNT), where UTS #46 sets no limit.
bool has_label_beyond_icu_punycode(std::string_view ascii) {
    while (true) {
        const std::size_t dot = ascii.find('.');
        const std::string_view label = ascii.substr(0, dot);
        std::u32string decoded;
        if (label.starts_with("xn--") &&
            quillet::unicode::punycode_decode(label.substr(4), decoded) && decoded.size() >= 1000) {
            return true;
        }
        if (dot == std::string_view::npos) return false;
        ascii.remove_prefix(dot + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> ours = quillet::idna_to_ascii(text);
    if (!quillet_fuzz::is_well_formed_utf8(text)) {
        FUZZ_CHECK(!ours.has_value());
        return 0;
    }
    // A label that only becomes "xn--" through mapping (fullwidth letters) hides its code
    // points from the input, but not from whichever side converted it.
    const std::optional<std::string> theirs = quillet::icu_reference::to_ascii(text);
    const auto holds_changed = [](const std::optional<std::string>& form) {
        return form && quillet::icu_reference::holds_changed_code_point(*form);
    };
    if (quillet::icu_reference::holds_changed_code_point(text) || holds_changed(ours) ||
        holds_changed(theirs)) {
        return 0;
    }
    if (ours && !theirs && has_label_beyond_icu_punycode(*ours)) return 0;

    FUZZ_CHECK(ours == theirs);
    FUZZ_CHECK(quillet::to_nfc(text) == quillet::icu_reference::to_nfc(text));
    return 0;
}
