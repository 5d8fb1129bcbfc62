// The fast check applied to every text of a source: the items of a list read in place, owned
// copies of a sequence's items, or the values of an Arrow column.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fastpath/fast_check.h"
#include "lib/fast_is_valid.h"

namespace quillet {

// One verdict per item.
enum Verdict : std::uint8_t { kInvalid = 0, kValid = 1, kMissing = 2 };
// The kernel writes its verdicts straight into the result as 1 and 0.
static_assert(kValid == 1 && kInvalid == 0);

// What a text source gives for one item.
enum class Item : std::uint8_t {
    text,     // the item's text was stored in the view, valid until the loop returns
    valid,    // the source judged the item itself (a str read from its code units): valid
    invalid,  // the same, invalid
    missing,  // a null: no text, no check
    failed,   // the source could not read the item and has recorded why
};

// Writes the verdict of item i of `source` to out[i], for every i of `out`, in order.
// `source(i, text)` returns an Item; it is called once per item, in order. The items are
// taken in blocks of kTiersBlockSize: the texts of a block are located first, then the first
// two tiers judge them all in one call into the kernel, while they are still in the cache,
// and the texts those tiers leave undecided go to the Unicode tier.
// Stops at the first failed item and returns false; the verdicts of its block and of the
// items after it are unset.
template <class Source>
bool batch_check_each(std::span<std::uint8_t> out, bool allow_smtputf8, Source&& source) {
    // Written through a local pointer and count: stores of verdict bytes may alias any
    // memory, so values reached through a reference would be loaded again for every item.
    std::uint8_t* const verdicts = out.data();
    const std::size_t count = out.size();
    std::array<std::string_view, kTiersBlockSize> texts;
    // The verdicts of the items the kernel is not asked about (nulls and items the source
    // judged, whose views are left empty), put in place after the kernel has written the
    // block.
    std::array<std::uint8_t, kTiersBlockSize> settled_verdicts;
    for (std::size_t begin = 0; begin < count; begin += kTiersBlockSize) {
        const std::size_t size = std::min(kTiersBlockSize, count - begin);
        std::uint64_t settled = 0;
        for (std::size_t k = 0; k < size; ++k) {
            switch (source(begin + k, texts[k])) {
                case Item::text: continue;
                case Item::valid: settled_verdicts[k] = kValid; break;
                case Item::invalid: settled_verdicts[k] = kInvalid; break;
                case Item::missing: settled_verdicts[k] = kMissing; break;
                case Item::failed: return false;
            }
            texts[k] = {};
            settled |= std::uint64_t{1} << k;
        }
        std::uint8_t* const block = verdicts + begin;
        for (std::uint64_t undecided = fast_tiers_each({texts.data(), size}, block); undecided != 0;
             undecided &= undecided - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(undecided));
            block[k] = unicode_check(texts[k], allow_smtputf8) ? kValid : kInvalid;
        }
        for (; settled != 0; settled &= settled - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(settled));
            block[k] = settled_verdicts[k];
        }
    }
    return true;
}

// One verdict per text (kValid or kInvalid), in an array allocated once with capacity
// exactly texts.size(); an empty list allocates nothing.
std::vector<std::uint8_t> batch_check(std::span<const std::string_view> texts, bool allow_smtputf8);

}  // namespace quillet
