#include "domain/idna_name_rules.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "domain/label_rules.h"
#include "rules/limits.h"
#include "unicode/punycode.h"
#include "unicode/uts46.h"

namespace quillet {

using unicode::kAcePrefix;
using unicode::LabelFacts;

namespace {

// The first label rule that `label`, an ASCII label of the form as it stands, breaks.
std::optional<ValidationErrorKind> ascii_label_fault(std::u32string_view label,
                                                     LabelFacts facts) noexcept {
    return label_fault(
        label.size(), [label] { return label.front() == U'-' || label.back() == U'-'; },
        facts.ascii_in_label_set());
}

// The first label rule broken by an encoded label whose form is `size` bytes: never empty
// nor edged with a hyphen, as its form (below) begins with "xn--" and ends with a digit.
std::optional<ValidationErrorKind> encoded_label_fault(std::size_t size,
                                                       LabelFacts facts) noexcept {
    return label_fault(
        size, [] { return false; }, facts.ascii_in_label_set());
}

// An encoded label's form is "xn--", its basic (ASCII) code points, a hyphen when there are
// any, then a Punycode number per non-basic code point, whose digits are a-z and 0-9. So the
// form begins with a letter and ends with a digit (the label holds a non-basic code point,
// hence a number), is never numeric, and holds a byte outside the label set exactly when a
// basic code point is one: of the label rules only the size needs the Punycode itself.

// What the bound on an encoded label's Punycode size needs.
struct CodePointRange {
    std::size_t basic = 0;
    char32_t smallest = U'\U0010FFFF';  // of the non-basic code points
    char32_t largest = 0;

    explicit CodePointRange(std::u32string_view label) noexcept {
        for (const char32_t c : label) {
            if (c < 0x80) {
                ++basic;
            } else {
                smallest = std::min(smallest, c);
                largest = std::max(largest, c);
            }
        }
    }
};

// The running size of the form and the whole-name facts, label by label.
class NameFacts {
public:
    void add(std::size_t label_size, bool numeric) noexcept {
        size_ += label_size + (labels_ > 0 ? 1 : 0);  // the dot before every label but the first
        ++labels_;
        has_non_digit_ |= !numeric;
    }

    std::size_t size() const noexcept { return size_; }

    // The first whole-name rule the form breaks, once every label is in.
    std::optional<ValidationErrorKind> fault() const noexcept {
        if (size_ > kMaxDomainSize) return ValidationErrorKind::DomainTooLong;
        if (breaks_name_rule(labels_, has_non_digit_)) return ValidationErrorKind::InvalidDomain;
        return std::nullopt;
    }

private:
    std::size_t size_ = 0;
    std::size_t labels_ = 0;
    bool has_non_digit_ = false;
};

// The yes-or-no verdict: stops at the first broken rule, writes nothing.
class LabelRules final : public unicode::AsciiLabelSink {
public:
    // `exact`: measure every encoded label by running the encoder (without output) instead
    // of trusting a bound that already fits the label limit.
    explicit LabelRules(bool exact) noexcept : exact_(exact) {}

    bool ascii_label(std::u32string_view label, LabelFacts facts) override {
        if (ascii_label_fault(label, facts)) return false;
        return add(label.size(), facts.all_digits());
    }

    bool encoded_label(std::u32string_view label, LabelFacts facts) override {
        const CodePointRange range(label);
        std::size_t size =
            kAcePrefix.size() +
            unicode::punycode_size_bound(label.size(), range.basic, range.smallest, range.largest);
        if (exact_ || size > kMaxLabelSize) {
            const std::optional<std::size_t> punycode = unicode::punycode_size(label);
            if (!punycode) return false;
            size = kAcePrefix.size() + *punycode;
        } else {
            measured_by_bound_ = true;
        }
        if (encoded_label_fault(size, facts)) return false;
        return add(size, false);
    }

    bool name_passes() const noexcept { return !facts_.fault(); }

    // Whether a failure of name_passes may be owed to bounds alone (the sizes added up to
    // more than the limit, some of them upper bounds): exact sizes might still fit.
    bool only_bounds_failed() const noexcept {
        return measured_by_bound_ && facts_.fault() == ValidationErrorKind::DomainTooLong;
    }

private:
    bool add(std::size_t label_size, bool numeric) noexcept {
        facts_.add(label_size, numeric);
        // Exact sizes only grow; bounded ones may still be cut down by measuring.
        return !exact_ || facts_.size() <= kMaxDomainSize;
    }

    bool exact_;
    bool measured_by_bound_ = false;
    NameFacts facts_;
};

}  // namespace

// The form written into a ConvertedName while it fits (once it does not, only measured),
// with the first label fault kept: every label must still pass the conversion, whose errors
// come first.
class CheckedAsciiName final : public unicode::AsciiLabelSink {
public:
    explicit CheckedAsciiName(ConvertedName& out) noexcept : out_(out) {}

    bool ascii_label(std::u32string_view label, LabelFacts facts) override {
        if (!first_fault_) first_fault_ = ascii_label_fault(label, facts);
        if (separate() && fits(label.size())) write(label);
        facts_.add(label.size(), facts.all_digits());
        return true;
    }

    bool encoded_label(std::u32string_view label, LabelFacts facts) override {
        std::size_t size = kAcePrefix.size();
        std::optional<std::size_t> punycode;
        if (separate() && fits(kAcePrefix.size())) {
            write(kAcePrefix);
            punycode = unicode::punycode_encode(label, room());
            if (punycode) {
                out_.size_ += *punycode;
            } else {
                overflowed_ = true;
            }
        }
        if (!punycode) punycode = unicode::punycode_size(label);
        if (!punycode) return false;  // beyond what 64 bits count: no form at all
        size += *punycode;
        if (!first_fault_) first_fault_ = encoded_label_fault(size, facts);
        facts_.add(size, false);
        return true;
    }

    // The rules' verdict once the conversion has succeeded.
    std::optional<ValidationErrorKind> fault() const noexcept {
        if (const std::optional<ValidationErrorKind> name_fault = facts_.fault()) return name_fault;
        return first_fault_;
    }

private:
    std::span<char> room() noexcept { return std::span(out_.bytes_).subspan(out_.size_); }

    // Appends ASCII `text`, for which there is room. The position is a local: kept in the
    // form, it would be stored and loaded again around every byte written, which may alias it.
    void write(std::u32string_view text) noexcept {
        char* at = out_.bytes_.data() + out_.size_;
        for (const char32_t c : text) *at++ = static_cast<char>(c);
        out_.size_ += text.size();
    }

    // Whether `size` more bytes fit, and so are written; the form stays whole while it does.
    bool fits(std::size_t size) noexcept {
        if (overflowed_ || size > room().size()) overflowed_ = true;
        return !overflowed_;
    }

    // Writes the dot before every label but the first, if it fits.
    bool separate() noexcept {
        if (!started_) {
            started_ = true;
            return true;
        }
        if (!fits(1)) return false;
        out_.bytes_[out_.size_++] = '.';
        return true;
    }

    ConvertedName& out_;
    NameFacts facts_;
    std::optional<ValidationErrorKind> first_fault_;
    bool started_ = false;
    bool overflowed_ = false;
};

namespace {

template <class Name>
std::optional<ValidationErrorKind> convert_and_check(const Name& name, ConvertedName& out) {
    CheckedAsciiName checked(out);
    if (!unicode::to_ascii_labels(name, checked)) return ValidationErrorKind::InvalidDomain;
    return checked.fault();
}

}  // namespace

std::optional<ValidationErrorKind> convert_and_check_name(std::string_view name,
                                                          ConvertedName& out) {
    return convert_and_check(name, out);
}

std::optional<ValidationErrorKind> convert_and_check_name(std::span<const std::uint8_t> name,
                                                          ConvertedName& out) {
    return convert_and_check(name, out);
}

std::optional<ValidationErrorKind> convert_and_check_name(std::span<const std::uint16_t> name,
                                                          ConvertedName& out) {
    return convert_and_check(name, out);
}

std::optional<ValidationErrorKind> convert_and_check_name(std::span<const std::uint32_t> name,
                                                          ConvertedName& out) {
    return convert_and_check(name, out);
}

namespace {

template <class Name>
bool name_passes(const Name& name) {
    LabelRules bounded(false);
    if (!unicode::to_ascii_labels(name, bounded)) return false;
    if (bounded.name_passes()) return true;
    if (!bounded.only_bounds_failed()) return false;
    // Rare: a long name of many encoded labels. The conversion is run again, measuring.
    LabelRules exact(true);
    return unicode::to_ascii_labels(name, exact) && exact.name_passes();
}

}  // namespace

bool converted_name_passes(std::string_view name) { return name_passes(name); }

bool converted_name_passes(std::span<const std::uint8_t> name) { return name_passes(name); }

bool converted_name_passes(std::span<const std::uint16_t> name) { return name_passes(name); }

bool converted_name_passes(std::span<const std::uint32_t> name) { return name_passes(name); }

}  // namespace quillet
