#include "domain/ascii_name.h"

#include <array>
#include <cstdint>

#include "bytes.h"
#include "domain/ace_prefix.h"
#include "rules/character_sets.h"
#include "rules/limits.h"

namespace quillet {

namespace {

// Per-byte facts the label rules need, gathered by OR-ing a byte's flags into its label's
// and into the whole name's.
enum NameByte : std::uint8_t {
    kDot = 1,        // ends a label
    kNotDigit = 2,   // anything but 0-9 and '.': the name is not a dotted number
    kUpper = 4,      // A-Z: the ASCII form differs from the input
    kNotLdh = 8,     // not a letter, digit or hyphen (nor '.'): InvalidCharacter
    kNonAscii = 16,  // 0x80 and above: the name needs IDNA
};

constexpr std::array<std::uint8_t, 256> make_name_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint8_t classes = kByteClass[b];
        std::uint8_t flags = 0;
        if ((classes & kDotByte) != 0) {
            flags = kDot;
        } else {
            if ((classes & kDigitByte) == 0) flags |= kNotDigit;
            if ((classes & kUpperByte) != 0) flags |= kUpper;
            if ((classes & kLabelByte) == 0) flags |= kNotLdh;
            if ((classes & kHighByte) != 0) flags |= kNonAscii;
        }
        table[b] = flags;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kNameTable = make_name_table();

static_assert(kNameTable['.'] == kDot && kNameTable['7'] == 0);
static_assert(kNameTable['-'] == kNotDigit && kNameTable['_'] == (kNotDigit | kNotLdh));

constexpr std::array<char, 256> make_lower_table() {
    std::array<char, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<char>((kByteClass[b] & kUpperByte) != 0 ? b + ('a' - 'A') : b);
    }
    return table;
}

constexpr std::array<char, 256> kLowerTable = make_lower_table();

// The first label rule that the label [start, end) breaks, if any, in the rules' order.
bool first_label_fault(std::string_view name, std::size_t start, std::size_t end,
                       std::uint8_t label_flags, ValidationErrorKind& kind) noexcept {
    if (start == end) {
        kind = ValidationErrorKind::ConsecutiveDots;
    } else if (end - start > kMaxLabelSize || name[start] == '-' || name[end - 1] == '-') {
        kind = ValidationErrorKind::InvalidDomain;
    } else if ((label_flags & kNotLdh) != 0) {
        kind = ValidationErrorKind::InvalidCharacter;
    } else {
        return false;
    }
    return true;
}

// Hands each label of `name` to `visit(start, end, flags)`, with the OR of its bytes'
// flags, in order, until `visit` returns false; returns whether every label was visited.
// A byte with a flag of kStop ends the walk where it stands, as a refusal would.
template <std::uint8_t kStop = 0, class Visit>
bool for_each_label(std::string_view name, Visit visit) noexcept {
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        std::uint8_t label_flags = 0;
        for (; i < name.size(); ++i) {
            const std::uint8_t flags = kNameTable[byte_at(name, i)];
            if ((flags & (kDot | kStop)) != 0) {
                if ((flags & kStop) != 0) return false;
                break;
            }
            label_flags |= flags;
        }
        if (!visit(start, i, label_flags)) return false;
        if (i == name.size()) return true;
        ++i;  // past the dot
    }
}

}  // namespace

PlainNameCheck check_plain_ascii_name(std::string_view name) noexcept {
    constexpr PlainNameCheck kNotPlain{PlainNameCheck::Verdict::NotPlain,
                                       ValidationErrorKind::Invalid, false};
    std::uint8_t name_flags = 0;
    std::size_t labels = 0;
    bool faulted = false;
    ValidationErrorKind fault = ValidationErrorKind::Invalid;
    // A label that breaks a rule cannot end the walk: a later non-ASCII byte or ACE label
    // hands the whole name to IDNA, whose verdict comes first. The first non-ASCII byte
    // ends it at once, so an internationalized label is not read twice before IDNA.
    const bool plain = for_each_label<kNonAscii>(
        name, [&](std::size_t start, std::size_t end, std::uint8_t flags) {
            if (starts_with_ace_prefix(name.substr(start, end - start))) return false;
            if (!faulted) faulted = first_label_fault(name, start, end, flags, fault);
            name_flags |= flags;
            ++labels;
            return true;
        });
    if (!plain) return kNotPlain;

    const auto refused = [](ValidationErrorKind kind) {
        return PlainNameCheck{PlainNameCheck::Verdict::Refused, kind, false};
    };
    // A dot exists exactly when the walk visited more than one label.
    if (labels == 1) return refused(ValidationErrorKind::InvalidDomain);
    if ((name_flags & kNotDigit) == 0) return refused(ValidationErrorKind::InvalidDomain);
    if (faulted) return refused(fault);
    return PlainNameCheck{PlainNameCheck::Verdict::Accepted, ValidationErrorKind::Invalid,
                          (name_flags & kUpper) != 0};
}

NameScan scan_name(std::string_view name) noexcept {
    std::uint8_t name_flags = 0;
    std::size_t labels = 0;
    const bool unrefused =
        for_each_label(name, [&](std::size_t start, std::size_t end, std::uint8_t flags) {
            ValidationErrorKind kind;
            if ((flags & kNonAscii) == 0 && first_label_fault(name, start, end, flags, kind)) {
                return false;
            }
            name_flags |= flags;
            ++labels;
            return true;
        });
    // A dot exists exactly when the walk visited more than one label; a non-ASCII byte
    // counts as a non-digit.
    if (!unrefused || labels == 1 || (name_flags & kNotDigit) == 0) return NameScan::Refused;
    return (name_flags & kNonAscii) != 0 ? NameScan::NeedsIdna : NameScan::Accepted;
}

std::optional<ValidationErrorKind> check_labels(std::string_view ascii) noexcept {
    while (true) {
        // Labels are a few bytes long: a plain loop finds the dot sooner than a call to memchr.
        std::size_t dot = 0;
        while (dot < ascii.size() && ascii[dot] != '.') ++dot;
        const std::string_view label = ascii.substr(0, dot);
        if (label.empty()) return ValidationErrorKind::ConsecutiveDots;
        if (label.size() > kMaxLabelSize) return ValidationErrorKind::InvalidDomain;
        if (label.front() == '-' || label.back() == '-') return ValidationErrorKind::InvalidDomain;
        for (char c : label) {
            if (!is_label_byte(c)) return ValidationErrorKind::InvalidCharacter;
        }
        if (dot == ascii.size()) return std::nullopt;
        ascii.remove_prefix(dot + 1);
    }
}

bool is_dotted_number(std::string_view name) noexcept {
    for (const char c : name) {
        if (c != '.' && !is_digit(c)) return false;
    }
    return true;
}

void copy_ascii_lower(char* out, std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = kLowerTable[byte_at(text, i)];
}

}  // namespace quillet
