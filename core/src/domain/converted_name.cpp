#include "domain/converted_name.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "rules/character_sets.h"
#include "rules/limits.h"
#include "unicode/punycode.h"
#include "unicode/uts46.h"

namespace quillet {

namespace {

constexpr std::size_t kAcePrefixSize = 4;  // "xn--"

// The label rules and the whole-name rules, judged from each label's size and byte classes.
//
// An encoded label's form is "xn--", its basic (ASCII) code points, a hyphen when there are
// any, then a Punycode number per non-basic code point, whose digits are a-z and 0-9. So the
// form begins with a letter and ends with a digit (the label holds a non-basic code point,
// hence a number), is never numeric, and holds a byte outside the label set exactly when
// a basic code point is one: only its size needs working out.
class LabelRules final : public unicode::AsciiLabelSink {
public:
    // `exact`: measure every encoded label by running the encoder (without output) instead
    // of trusting a bound that already fits the label limit.
    explicit LabelRules(bool exact) noexcept : exact_(exact) {}

    bool ascii_label(std::u32string_view label) override {
        if (label.empty() || label.size() > kMaxLabelSize) return false;
        if (label.front() == U'-' || label.back() == U'-') return false;
        for (const char32_t c : label) {
            const auto byte = static_cast<unsigned char>(c);
            if (!is_label_byte(byte)) return false;
            has_non_digit_ |= !is_digit(byte);
        }
        return add(label.size());
    }

    bool encoded_label(std::u32string_view label) override {
        std::size_t basic = 0;
        char32_t largest = 0;
        for (const char32_t c : label) {
            if (c < 0x80) {
                if (!is_label_byte(static_cast<unsigned char>(c))) return false;
                ++basic;
            } else {
                largest = std::max(largest, c);
            }
        }
        std::size_t size =
            kAcePrefixSize + unicode::punycode_size_bound(label.size(), basic, largest);
        if (exact_ || size > kMaxLabelSize) {
            const std::optional<std::size_t> punycode = unicode::punycode_size(label);
            if (!punycode) return false;
            size = kAcePrefixSize + *punycode;
            if (size > kMaxLabelSize) return false;
        } else {
            measured_by_bound_ = true;
        }
        has_non_digit_ = true;
        return add(size);
    }

    // Whether the whole name passes, once the conversion has succeeded.
    bool name_passes() const noexcept {
        return labels_ >= 2 && has_non_digit_ && size_ <= kMaxDomainSize;
    }

    // Whether a failure of name_passes may be owed to bounds alone (the sizes added up to
    // more than the limit, some of them upper bounds): exact sizes might still fit.
    bool only_bounds_failed() const noexcept {
        return measured_by_bound_ && labels_ >= 2 && has_non_digit_ && size_ > kMaxDomainSize;
    }

private:
    bool add(std::size_t label_size) noexcept {
        size_ += label_size + (labels_ > 0 ? 1 : 0);  // the dot before every label but the first
        ++labels_;
        // Exact sizes only grow; bounded ones may still be cut down by measuring.
        return !exact_ || size_ <= kMaxDomainSize;
    }

    bool exact_;
    bool measured_by_bound_ = false;
    bool has_non_digit_ = false;
    std::size_t labels_ = 0;
    std::size_t size_ = 0;
};

}  // namespace

bool converted_name_passes(std::string_view name) {
    LabelRules bounded(false);
    if (!unicode::to_ascii_labels(name, bounded)) return false;
    if (bounded.name_passes()) return true;
    if (!bounded.only_bounds_failed()) return false;
    // Rare: a long name of many encoded labels. The conversion is run again, measuring.
    LabelRules exact(true);
    return unicode::to_ascii_labels(name, exact) && exact.name_passes();
}

}  // namespace quillet
