// The fast check applied to every text of a source: the items of a list read in place, owned
// copies of a sequence's items, or the values of an Arrow column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lib/fast_is_valid.h"

namespace quillet {

// One verdict per item.
enum Verdict : std::uint8_t { kInvalid = 0, kValid = 1, kMissing = 2 };

// What a text source gives for one item.
enum class Item : std::uint8_t {
    text,     // the item's text was stored in the view
    missing,  // a null: no text, no check
    failed,   // the source could not read the item and has recorded why
};

// Writes the verdict of item i of `source` to out[i], for every i of `out`, in order.
// `source(i, text)` returns an Item. It is called once per item, right before that item's
// check, so the text it has just located is still in the cache when the check reads it; the
// text need only stay valid until the next call of `source`.
// Stops at the first failed item and returns false; the verdicts from there on are unset.
template <class Source>
bool batch_check_each(std::span<std::uint8_t> out, bool allow_smtputf8, Source&& source) {
    // Written through a local pointer and count: stores of verdict bytes may alias any
    // memory, so values reached through a reference would be loaded again for every item.
    std::uint8_t* const verdicts = out.data();
    const std::size_t count = out.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view text;
        switch (source(i, text)) {
            case Item::text:
                verdicts[i] = fast_is_valid(text, allow_smtputf8) ? kValid : kInvalid;
                break;
            case Item::missing: verdicts[i] = kMissing; break;
            case Item::failed: return false;
        }
    }
    return true;
}

// One verdict per text (kValid or kInvalid), in an array allocated once with capacity
// exactly texts.size(); an empty list allocates nothing.
std::vector<std::uint8_t> batch_check(std::span<const std::string_view> texts, bool allow_smtputf8);

}  // namespace quillet
