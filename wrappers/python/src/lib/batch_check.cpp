#include "lib/batch_check.h"

#include "lib/fast_is_valid.h"

namespace quillet {

std::vector<std::uint8_t> batch_check(std::span<const std::string_view> texts,
                                      bool allow_smtputf8) {
    std::vector<std::uint8_t> verdicts;
    if (texts.empty()) return verdicts;
    // One allocation for the whole list, sized up front; the loop never grows it.
    verdicts.reserve(texts.size());
    for (const std::string_view text : texts) {
        verdicts.push_back(fast_is_valid(text, allow_smtputf8) ? 1 : 0);
    }
    return verdicts;
}

}  // namespace quillet
