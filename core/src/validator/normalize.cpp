#include "validator/normalize.h"

#include "internal_fault.h"
#include "unicode/nfc.h"

namespace quillet {

std::string to_nfc(std::string_view text) {
    // Most text, plain ASCII included, passes the quick check and is returned as it is.
    if (unicode::is_nfc_quick_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    if (!unicode::append_nfc_utf8(text, out)) {
        throw InternalFault("the text to normalize is not valid UTF-8");
    }
    return out;
}

}  // namespace quillet
