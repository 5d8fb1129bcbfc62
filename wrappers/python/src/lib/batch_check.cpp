/*
 * Judges texts already in memory by running the shared block loop over a source that only hands
 * out views.
 */
#include "lib/batch_check.h"

namespace quillet {

std::vector<std::uint8_t> batch_check(std::span<const std::string_view> texts,
                                      bool allow_smtputf8) {
    std::vector<std::uint8_t> verdicts(texts.size());
    // The returned bool can be ignored: this source never answers failed, so every verdict gets
    // written.
    batch_check_each(verdicts, allow_smtputf8, [texts](std::size_t i, std::string_view& text) {
        text = texts[i];
        return Item::text;
    });
    return verdicts;
}

}  // namespace quillet
