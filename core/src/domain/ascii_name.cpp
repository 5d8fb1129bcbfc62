#include "domain/ascii_name.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "bytes.h"
#include "domain/ace_prefix.h"
#include "domain/label_rules.h"
#include "domain/label_rules_by_mask.h"
#include "rules/character_sets.h"
#include "rules/limits.h"
#include "simd/kernel_table.h"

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
std::optional<ValidationErrorKind> first_label_fault(std::string_view name, std::size_t start,
                                                     std::size_t end,
                                                     std::uint8_t label_flags) noexcept {
    return label_fault(
        end - start, [&] { return name[start] == '-' || name[end - 1] == '-'; },
        (label_flags & kNotLdh) == 0);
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

constexpr PlainNameCheck kNotPlain{PlainNameCheck::Verdict::NotPlain, ValidationErrorKind::Invalid,
                                   false};

constexpr PlainNameCheck refused(ValidationErrorKind kind) noexcept {
    return PlainNameCheck{PlainNameCheck::Verdict::Refused, kind, false};
}

// Whether ASCII `text`, of 8 bytes or more, holds a byte from A to Z, eight bytes at a time.
bool has_ascii_upper(std::string_view text) noexcept {
    const std::size_t n = text.size();
    std::uint64_t found = 0;
    // Whole words, then the last eight bytes again, overlapping: every read stays inside.
    for (std::size_t i = 0;; i += 8) {
        const std::size_t at = i + 8 < n ? i : n - 8;
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        found |= ascii_upper_bits(word);
        if (at == n - 8) return found != 0;
    }
}

// The names the class masks take: no longer than one 64-bit mask per class, and no shorter
// than where the kernel's classification, a fixed cost, takes fewer instructions than the
// walk, whose branches on every byte also mispredict more often with every label. Every
// such name fills a word of has_ascii_upper.
constexpr std::size_t kShortestByMasks = 12;
constexpr std::size_t kLongestByMasks = kMaskWidth;
static_assert(kShortestByMasks >= 8);

// check_plain_ascii_name for a name of 12 to kMaskWidth bytes, judged from the byte-class masks of
// the vector kernel with no branch per byte; nothing when a label may begin with "xn--"
// (hyphens in its third and fourth places: the masks cannot tell the letters) or the name
// may be digits and dots only, which the walk settles. No label of such a name outgrows
// 63 bytes unless it is the only one, which is refused for that first.
std::optional<PlainNameCheck> check_short_name_by_masks(std::string_view name) noexcept {
    const ChunkBits c = active_kernel().classify_short_text(name);
    if (c.high != 0) return kNotPlain;
    const std::size_t n = name.size();
    const LabelBounds labels(c, 0, n);
    if (labels.ace_shaped(c) != 0) return std::nullopt;
    const std::uint64_t all = labels.name;
    const std::uint64_t last = std::uint64_t{1} << (n - 1);
    const std::uint64_t dots = labels.dots;

    if (dots == 0) return refused(ValidationErrorKind::InvalidDomain);
    // A name whose last label ends in a letter, or holding a hyphen or a byte outside the
    // label set, holds a byte other than a digit or a dot.
    const std::size_t last_label_end = (dots & last) != 0 ? n - 2 : n - 1;
    const unsigned folded = byte_at(name, last_label_end) | 0x20u;
    const bool non_digit =
        (folded >= 'a' && folded <= 'z') || c.hyphen != 0 || (all & ~c.label) != 0;
    if (!non_digit) return std::nullopt;

    // Each fault at a position of its label, so that the lowest one lies in the first label
    // that breaks a rule: an empty label at the dot that ends it, an edge hyphen and a byte
    // outside the label set where they stand. An empty last label has no position here.
    const std::uint64_t empty = dots & labels.starts;
    const std::uint64_t edged = c.hyphen & (labels.starts | labels.ends);
    const std::uint64_t faults = empty | edged | (all & ~c.label);
    if (faults == 0) {
        if ((dots & last) != 0) return refused(ValidationErrorKind::ConsecutiveDots);
        return PlainNameCheck{PlainNameCheck::Verdict::Accepted, ValidationErrorKind::Invalid,
                              has_ascii_upper(name)};
    }
    const std::uint64_t first = faults & -faults;
    if ((first & empty) != 0) return refused(ValidationErrorKind::ConsecutiveDots);
    // The first fault lies in the first label that breaks a rule, and no fault lies before
    // it: a hyphen at that label's end, up to its dot, breaks a rule that comes before a byte
    // outside the set.
    const std::uint64_t dots_after = dots & ~(first - 1);
    const std::uint64_t label_end = dots_after == 0 ? all : (dots_after & -dots_after) - 1;
    if ((edged & label_end) != 0) return refused(ValidationErrorKind::InvalidDomain);
    return refused(ValidationErrorKind::InvalidCharacter);
}

// check_plain_ascii_name by walking the name label by label, for any name.
PlainNameCheck check_plain_ascii_name_by_walk(std::string_view name) noexcept {
    std::uint8_t name_flags = 0;
    std::size_t labels = 0;
    std::optional<ValidationErrorKind> fault;
    // A label that breaks a rule cannot end the walk: a later non-ASCII byte or ACE label
    // hands the whole name to IDNA, whose verdict comes first. The first non-ASCII byte
    // ends it at once, so an internationalized label is not read twice before IDNA.
    const bool plain = for_each_label<kNonAscii>(
        name, [&](std::size_t start, std::size_t end, std::uint8_t flags) {
            if (starts_with_ace_prefix(name.substr(start, end - start))) return false;
            if (!fault) fault = first_label_fault(name, start, end, flags);
            name_flags |= flags;
            ++labels;
            return true;
        });
    if (!plain) return kNotPlain;

    // A dot exists exactly when the walk visited more than one label.
    if (breaks_name_rule(labels, (name_flags & kNotDigit) != 0)) {
        return refused(ValidationErrorKind::InvalidDomain);
    }
    if (fault) return refused(*fault);
    return PlainNameCheck{PlainNameCheck::Verdict::Accepted, ValidationErrorKind::Invalid,
                          (name_flags & kUpper) != 0};
}

}  // namespace

PlainNameCheck check_plain_ascii_name(std::string_view name) noexcept {
    if (name.empty()) return check_plain_ascii_name_by_walk(name);
    // Most internationalized names begin with a non-ASCII byte, which settles them alone.
    if (byte_at(name, 0) >= 0x80) return kNotPlain;
    if (name.size() >= kShortestByMasks && name.size() <= kLongestByMasks) {
        if (const std::optional<PlainNameCheck> check = check_short_name_by_masks(name)) {
            return *check;
        }
    }
    return check_plain_ascii_name_by_walk(name);
}

NameScan scan_name(std::string_view name) noexcept {
    std::uint8_t name_flags = 0;
    std::size_t labels = 0;
    const bool unrefused =
        for_each_label(name, [&](std::size_t start, std::size_t end, std::uint8_t flags) {
            if ((flags & kNonAscii) == 0 && first_label_fault(name, start, end, flags)) {
                return false;
            }
            name_flags |= flags;
            ++labels;
            return true;
        });
    // A dot exists exactly when the walk visited more than one label; a non-ASCII byte
    // counts as a non-digit.
    if (!unrefused || breaks_name_rule(labels, (name_flags & kNotDigit) != 0)) {
        return NameScan::Refused;
    }
    return (name_flags & kNonAscii) != 0 ? NameScan::NeedsIdna : NameScan::Accepted;
}

void copy_ascii_lower(char* out, std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = kLowerTable[byte_at(text, i)];
}

}  // namespace quillet
