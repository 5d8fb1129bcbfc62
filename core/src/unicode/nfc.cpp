#include "unicode/nfc.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "unicode/char_class.h"
#include "unicode/generated/nfc_data.h"
#include "unicode/properties.h"
#include "unicode/table_types.h"
#include "unicode/utf8.h"

namespace quillet::unicode {
namespace {

// A code point below kFirstNonTrivialForNfc may still decompose (U+00C0 and up) when a mark
// after it needs reordering.
constexpr char32_t kFirstDecomposable = 0xC0;

// Hangul syllables are LV or LVT jamo sequences numbered in order (Unicode 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

bool is_hangul_syllable(char32_t c) noexcept { return c >= kSBase && c < kSBase + kSCount; }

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

// Only code points whose quick check says "maybe" are the second of a primary composite.
bool may_compose_back(char32_t c) noexcept {
    return c >= kFirstNonTrivialForNfc &&
           char_class(c).nfc_quick_check == static_cast<std::uint8_t>(NfcQuickCheck::maybe);
}

// Text on its way through NFC: the code points with their combining classes beside them, in
// place for short texts (a local part) and on the heap past that.
class Normalizer {
public:
    // Appends the full canonical decomposition of `c`.
    void decompose(char32_t c) {
        if (size_ + generated::kMaxDecompositionLength > capacity_) grow();
        if (c < kFirstDecomposable) {
            push(c, 0);
        } else if (is_hangul_syllable(c)) {
            const char32_t index = c - kSBase;
            push(kLBase + index / kNCount, 0);
            push(kVBase + (index % kNCount) / kTCount, 0);
            if (index % kTCount != 0) push(kTBase + index % kTCount, 0);
        } else if (c > generated::kMaxCodePoint) {
            push(c, 0);
        } else {
            const generated::Decomposition& entry =
                generated::kDecompositions[generated::two_stage_lookup(
                    generated::kDecompositionIndexStage1, generated::kDecompositionIndexStage2,
                    generated::kDecompositionIndexShift, c)];
            if (entry.length == 0) {
                push(c, char_class(c).combining_class);
            } else {
                for (std::size_t i = 0; i < entry.length; ++i) {
                    const char32_t part = generated::kDecompositionPool[entry.offset + i];
                    push(part, char_class(part).combining_class);
                }
            }
        }
    }

    // Puts the decomposed text in canonical order, then composes it.
    void finish() {
        order_canonically();
        compose();
    }

    const char32_t* begin() const noexcept { return code_points_; }
    const char32_t* end() const noexcept { return code_points_ + size_; }

private:
    static constexpr std::size_t kInline = 128;
    static_assert(generated::kMaxDecompositionLength >= 3, "a Hangul syllable takes three");

    void push(char32_t c, std::uint8_t cls) noexcept {
        code_points_[size_] = c;
        classes_[size_] = cls;
        ++size_;
    }

    void grow() {
        const std::size_t capacity = capacity_ * 2;
        heap_code_points_.resize(capacity);
        heap_classes_.resize(capacity);
        if (code_points_ == inline_code_points_.data()) {
            std::copy_n(code_points_, size_, heap_code_points_.data());
            std::copy_n(classes_, size_, heap_classes_.data());
        }
        code_points_ = heap_code_points_.data();
        classes_ = heap_classes_.data();
        capacity_ = capacity;
    }

    // Sorts each run of non-starters by combining class, keeping the order of equal classes:
    // insertion sort for the short runs real text has, a stable sort for longer ones.
    void order_canonically() {
        std::size_t i = 0;
        while (i < size_) {
            if (classes_[i] == 0) {
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < size_ && classes_[end] != 0) ++end;
            if (end - i <= 32) {
                for (std::size_t k = i + 1; k < end; ++k) {
                    const char32_t c = code_points_[k];
                    const std::uint8_t cls = classes_[k];
                    std::size_t j = k;
                    for (; j > i && classes_[j - 1] > cls; --j) {
                        code_points_[j] = code_points_[j - 1];
                        classes_[j] = classes_[j - 1];
                    }
                    code_points_[j] = c;
                    classes_[j] = cls;
                }
            } else {
                std::vector<std::pair<std::uint8_t, char32_t>> run;
                run.reserve(end - i);
                for (std::size_t k = i; k < end; ++k)
                    run.emplace_back(classes_[k], code_points_[k]);
                std::stable_sort(run.begin(), run.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t k = i; k < end; ++k) {
                    classes_[k] = run[k - i].first;
                    code_points_[k] = run[k - i].second;
                }
            }
            i = end;
        }
    }

    // Canonical composition in place: each character joins the last starter unless a
    // character between them has a combining class of zero or at least its own.
    void compose() noexcept {
        std::size_t out = 0;
        std::size_t starter = 0;
        bool have_starter = false;
        std::uint8_t last_class = 0;  // 0 only when the last character kept is the starter
        for (std::size_t i = 0; i < size_; ++i) {
            const char32_t c = code_points_[i];
            const std::uint8_t cls = classes_[i];
            if (have_starter && (last_class == 0 || last_class < cls) && may_compose_back(c)) {
                if (const char32_t composite = compose_pair(code_points_[starter], c)) {
                    code_points_[starter] = composite;
                    continue;
                }
            }
            if (cls == 0) {
                starter = out;
                have_starter = true;
            }
            last_class = cls;
            code_points_[out] = c;
            classes_[out] = cls;
            ++out;
        }
        size_ = out;
    }

    std::array<char32_t, kInline> inline_code_points_;
    std::array<std::uint8_t, kInline> inline_classes_;
    std::vector<char32_t> heap_code_points_;
    std::vector<std::uint8_t> heap_classes_;
    char32_t* code_points_ = inline_code_points_.data();
    std::uint8_t* classes_ = inline_classes_.data();
    std::size_t size_ = 0;
    std::size_t capacity_ = kInline;
};

}  // namespace

bool is_nfc_quick(std::u32string_view text) noexcept {
    std::uint8_t last_class = 0;
    for (const char32_t c : text) {
        if (!nfc_quick_check_step(c, last_class)) return false;
    }
    return true;
}

bool is_nfc_quick_utf8(std::string_view text) noexcept {
    std::uint8_t last_class = 0;
    std::size_t pos = 0;
    char32_t c;
    while (pos < text.size()) {
        if (!next_code_point(text, pos, c) || !nfc_quick_check_step(c, last_class)) return false;
    }
    return true;
}

void normalize_nfc(std::u32string& text) {
    if (is_nfc_quick(text)) return;
    Normalizer normalizer;
    for (const char32_t c : text) normalizer.decompose(c);
    normalizer.finish();
    text.assign(normalizer.begin(), normalizer.end());
}

bool append_nfc_utf8(std::string_view text, std::string& out) {
    Normalizer normalizer;
    std::size_t pos = 0;
    char32_t c;
    while (pos < text.size()) {
        if (!next_code_point(text, pos, c)) return false;
        normalizer.decompose(c);
    }
    normalizer.finish();
    for (const char32_t composed : normalizer) append_utf8(composed, out);
    return true;
}

}  // namespace quillet::unicode
