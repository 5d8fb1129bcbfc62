#include "unicode/nfc.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "unicode/generated/nfc_data.h"
#include "unicode/properties.h"
#include "unicode/table_types.h"

namespace quillet::unicode {
namespace {

// Below U+0300 every code point is a starter that is NFC on its own and composes with nothing
// before it.
constexpr char32_t kFirstNonTrivial = 0x300;

// Hangul syllables are LV or LVT jamo sequences numbered in order (Unicode 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

bool is_hangul_syllable(char32_t c) noexcept { return c >= kSBase && c < kSBase + kSCount; }

void append_decomposition(char32_t c, std::u32string& out) {
    if (is_hangul_syllable(c)) {
        const char32_t index = c - kSBase;
        out.push_back(kLBase + index / kNCount);
        out.push_back(kVBase + (index % kNCount) / kTCount);
        if (index % kTCount != 0) out.push_back(kTBase + index % kTCount);
        return;
    }
    if (c > generated::kMaxCodePoint) {
        out.push_back(c);
        return;
    }
    const generated::Decomposition& entry = generated::kDecompositions[generated::two_stage_lookup(
        generated::kDecompositionIndexStage1, generated::kDecompositionIndexStage2,
        generated::kDecompositionIndexShift, c)];
    if (entry.length == 0) {
        out.push_back(c);
        return;
    }
    out.append(generated::kDecompositionPool + entry.offset, entry.length);
}

// Sorts each run of non-starters by combining class, keeping the order of equal classes.
void order_canonically(std::u32string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (combining_class(text[i]) == 0) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && combining_class(text[end]) != 0) ++end;
        if (end - i > 1) {
            std::stable_sort(text.begin() + i, text.begin() + end, [](char32_t a, char32_t b) {
                return combining_class(a) < combining_class(b);
            });
        }
        i = end;
    }
}

// The primary composite of `first` followed by `second`, or 0 when they do not compose.
char32_t compose_pair(char32_t first, char32_t second) noexcept {
    if (first >= kLBase && first < kLBase + kLCount && second >= kVBase &&
        second < kVBase + kVCount) {
        return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    }
    if (is_hangul_syllable(first) && (first - kSBase) % kTCount == 0 && second > kTBase &&
        second < kTBase + kTCount) {
        return first + (second - kTBase);
    }
    const auto* begin = std::begin(generated::kCompositions);
    const auto* end = std::end(generated::kCompositions);
    const auto* found = std::lower_bound(
        begin, end, std::pair{first, second},
        [](const generated::Composition& entry, const std::pair<char32_t, char32_t>& key) {
            return entry.first < key.first ||
                   (entry.first == key.first && entry.second < key.second);
        });
    if (found != end && found->first == first && found->second == second) return found->composite;
    return 0;
}

// Canonical composition in place: each character joins the last starter unless a character
// between them has a combining class of zero or at least its own.
void compose(std::u32string& text) {
    std::size_t out = 0;
    std::size_t starter = 0;
    bool have_starter = false;
    std::uint8_t last_class = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const std::uint8_t cls = combining_class(c);
        // last_class is 0 only when the last character kept is the starter itself.
        if (have_starter && (last_class == 0 || last_class < cls)) {
            if (const char32_t composite = compose_pair(text[starter], c)) {
                text[starter] = composite;
                continue;
            }
        }
        if (cls == 0) {
            starter = out;
            have_starter = true;
        }
        last_class = cls;
        text[out++] = c;
    }
    text.resize(out);
}

}  // namespace

bool is_nfc_quick(std::u32string_view text) noexcept {
    std::uint8_t last_class = 0;
    for (const char32_t c : text) {
        if (c < kFirstNonTrivial) {
            last_class = 0;
            continue;
        }
        if (nfc_quick_check(c) != NfcQuickCheck::yes) return false;
        const std::uint8_t cls = combining_class(c);
        if (cls != 0 && last_class > cls) return false;
        last_class = cls;
    }
    return true;
}

void normalize_nfc(std::u32string& text) {
    if (is_nfc_quick(text)) return;
    std::u32string decomposed;
    decomposed.reserve(text.size() + text.size() / 2);
    for (const char32_t c : text) {
        if (c < kFirstNonTrivial) {
            decomposed.push_back(c);
        } else {
            append_decomposition(c, decomposed);
        }
    }
    order_canonically(decomposed);
    compose(decomposed);
    text.swap(decomposed);
}

}  // namespace quillet::unicode
