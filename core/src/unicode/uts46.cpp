#include "unicode/uts46.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "rules/character_sets.h"
#include "unicode/bidi_rule.h"
#include "unicode/char_class.h"
#include "unicode/code_point_access.h"
#include "unicode/joiner_rule.h"
#include "unicode/nfc.h"
#include "unicode/properties.h"
#include "unicode/punycode.h"
#include "unicode/utf8.h"

namespace quillet::unicode {

namespace {

constexpr char32_t kLabelSeparator = U'.';

// The name after mapping. Every name the domain check converts (253 bytes at most) fits on
// the stack unless mapping expands it several times over; only then is the heap used.
class MappedName {
public:
    void append(std::u32string_view text) {
        if (size_ + text.size() > capacity_) grow(size_ + text.size());
        std::copy(text.begin(), text.end(), data_ + size_);
        size_ += text.size();
    }

    // Room for `more` code points after the present ones, and where they go: a writer that
    // stays within it keeps its position in a register and hands it back to commit().
    char32_t* room(std::size_t more) {
        if (size_ + more > capacity_) grow(size_ + more);
        return data_ + size_;
    }

    void commit(const char32_t* end) noexcept { size_ = static_cast<std::size_t>(end - data_); }

    // The position in the name of `at`, a pointer into the latest room().
    std::size_t offset(const char32_t* at) const noexcept {
        return static_cast<std::size_t>(at - data_);
    }

    std::size_t size() const noexcept { return size_; }

    void assign(std::u32string_view text) {
        size_ = 0;
        append(text);
    }

    std::u32string_view view() const noexcept { return {data_, size_}; }

private:
    static constexpr std::size_t kInline = 256;

    void grow(std::size_t needed) {
        const bool was_inline = data_ == inline_.data();
        on_heap_.resize(std::max(needed, capacity_ * 2));
        if (was_inline) std::copy_n(inline_.data(), size_, on_heap_.data());
        data_ = on_heap_.data();
        capacity_ = on_heap_.size();
    }

    std::array<char32_t, kInline> inline_;
    std::u32string on_heap_;
    char32_t* data_ = inline_.data();
    std::size_t size_ = 0;
    std::size_t capacity_ = kInline;
};

bool is_ascii(std::u32string_view text) noexcept {
    for (const char32_t c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// After mapping, upper-case ASCII is gone, so the prefix has only this one spelling.
bool is_ace_label(std::u32string_view label) noexcept { return label.starts_with(kAcePrefix); }

constexpr std::uint8_t kNonAsciiFlags = LabelFacts::kNonAscii | LabelFacts::kNotDigit;

// The LabelFacts flags of each code point below U+0080; a dot, which ends a label, has none.
constexpr auto kAsciiFlags = [] {
    std::array<std::uint8_t, 0x80> flags{};
    for (unsigned c = 0; c < flags.size(); ++c) {
        if (c == kLabelSeparator) continue;
        if (!is_label_byte(static_cast<unsigned char>(c))) flags[c] |= LabelFacts::kNotInSet;
        if (!is_digit(static_cast<unsigned char>(c))) flags[c] |= LabelFacts::kNotDigit;
    }
    return flags;
}();

std::uint8_t code_point_flags(char32_t c) noexcept {
    return c < 0x80 ? kAsciiFlags[c] : kNonAsciiFlags;
}

// Where the labels of the mapped name end and the flags of each, noted by the mapping pass
// as it writes them, so that no later pass has to split the name or read its labels again
// for them. A name of more labels than the record holds, or one that normalization
// rewrote, is split afresh instead.
class LabelEnds {
public:
    // Ends a label at `end`: the position of the dot after it, or the end of the name.
    void add(std::size_t end, std::uint8_t flags) noexcept {
        if (count_ < kMaxLabels) labels_[count_] = {end, flags};
        ++count_;
    }

    // Drops the record: the name was rewritten after the labels were noted.
    void forget() noexcept { count_ = kMaxLabels + 1; }

    // Hands each label of `mapped` to `visit(label, flags)` in order until `visit` returns
    // false; returns whether every label was visited.
    template <class Visit>
    bool for_each(std::u32string_view mapped, Visit visit) const {
        if (count_ > kMaxLabels) return for_each_found(mapped, visit);
        std::size_t start = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const Label& label = labels_[i];
            const std::u32string_view text(mapped.data() + start, label.end - start);
            if (!visit(text, label.flags)) return false;
            start = label.end + 1;
        }
        return true;
    }

private:
    // Room for every label of the usual name; the rest are split afresh.
    static constexpr std::size_t kMaxLabels = 32;

    struct Label {
        std::size_t end;
        std::uint8_t flags;
    };

    template <class Visit>
    static bool for_each_found(std::u32string_view mapped, Visit visit) {
        while (true) {
            const std::size_t dot = mapped.find(kLabelSeparator);
            const std::u32string_view label = mapped.substr(0, dot);
            std::uint8_t flags = 0;
            for (const char32_t c : label) flags |= code_point_flags(c);
            if (!visit(label, flags)) return false;
            if (dot == std::u32string_view::npos) return true;
            mapped.remove_prefix(dot + 1);
        }
    }

    std::array<Label, kMaxLabels> labels_;
    std::size_t count_ = 0;
};

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
static_assert((kZeroWidthNonJoiner | 1) == kZeroWidthJoiner);

// The bidi classes that make a name a bidi domain name, one bit per class.
constexpr std::uint32_t kRightToLeftClasses = (1u << static_cast<unsigned>(BidiClass::R)) |
                                              (1u << static_cast<unsigned>(BidiClass::AL)) |
                                              (1u << static_cast<unsigned>(BidiClass::AN));

// What the mapping pass learns of the mapped name on its way, so that the label checks after
// it skip the rules that cannot apply: most names hold no right-to-left character and no
// joiner, and most are in NFC already.
class MappedFacts {
public:
    // Takes the next code point of the mapped name.
    void add(char32_t c) noexcept {
        if (c < 0x80) {
            add_ascii();
            return;
        }
        const generated::CharClass& cls = char_class(c);
        nfc_broken_ |= !nfc_quick_check_step(cls, last_combining_class_);
        if (((kRightToLeftClasses >> cls.bidi) & 1) != 0) flags_ |= generated::kOutputRightToLeft;
        // The two joiners differ in their lowest bit alone.
        if ((c | 1) == kZeroWidthJoiner) flags_ |= generated::kOutputJoiner;
    }

    // Takes one or more ASCII code points: ASCII is in NFC, composes with nothing, and has
    // no right-to-left bidi class.
    void add_ascii() noexcept { last_combining_class_ = 0; }

    // Takes a code point that stands for itself and is a starter in NFC (is_valid_starter):
    // add_output without the combining classes, which cannot break the order.
    void add_starter(const generated::IdnaRow& row) noexcept {
        last_combining_class_ = 0;
        flags_ |= row.output_flags;
    }

    // Takes what a non-ASCII code point of the name puts into the mapped name, from the facts
    // its row carries: the same as adding those code points one by one. Without a branch:
    // scripts mix these facts unpredictably.
    void add_output(const generated::IdnaRow& row) noexcept {
        const std::uint8_t first = row.output_first_combining_class;
        nfc_broken_ |= ((row.output_flags & generated::kOutputNfcQuick) == 0) |
                       ((first != 0) & (last_combining_class_ > first));
        last_combining_class_ = row.output_last_combining_class;
        flags_ |= row.output_flags;
    }

    // Starts over for a name that normalization has rewritten.
    void reset() noexcept { *this = MappedFacts{}; }

    bool nfc_quick() const noexcept { return !nfc_broken_; }
    bool has_right_to_left() const noexcept {
        return (flags_ & generated::kOutputRightToLeft) != 0;
    }
    bool has_joiner() const noexcept { return (flags_ & generated::kOutputJoiner) != 0; }

private:
    bool nfc_broken_ = false;
    // kOutputRightToLeft and kOutputJoiner, gathered (kOutputNfcQuick means nothing here).
    std::uint8_t flags_ = 0;
    std::uint8_t last_combining_class_ = 0;
};

// Whether a code point stands for itself in the mapped name and is a starter that passes the
// NFC quick check. For a valid code point the first and last combining classes are its own.
// The three bytes that tell are read in one load where the row's layout is known; the answer
// is the same either way.
bool is_valid_starter(const generated::IdnaRow& row) noexcept {
    using generated::IdnaRow;
    if constexpr (std::endian::native == std::endian::little && sizeof(IdnaRow) == 8) {
        constexpr auto at = [](std::size_t offset, std::uint8_t value) {
            return std::uint64_t{value} << (8 * offset);
        };
        constexpr std::uint64_t kMask =
            at(offsetof(IdnaRow, status), 0xFF) |
            at(offsetof(IdnaRow, output_first_combining_class), 0xFF) |
            at(offsetof(IdnaRow, output_flags), generated::kOutputNfcQuick);
        constexpr std::uint64_t kPlain =
            at(offsetof(IdnaRow, status), static_cast<std::uint8_t>(IdnaStatus::valid)) |
            at(offsetof(IdnaRow, output_flags), generated::kOutputNfcQuick);
        std::uint64_t bytes;
        std::memcpy(&bytes, &row, sizeof bytes);
        return (bytes & kMask) == kPlain;
    } else {
        return static_cast<IdnaStatus>(row.status) == IdnaStatus::valid &&
               row.output_first_combining_class == 0 &&
               (row.output_flags & generated::kOutputNfcQuick) != 0;
    }
}

// Every surrogate is disallowed by the mapping table: a surrogate among a str's code units
// fails the conversion at its lookup, with no test of its own.
constexpr bool table_disallows_surrogates() noexcept {
    for (char32_t c = 0xD800; c <= 0xDFFF; ++c) {
        const generated::IdnaRow& row = generated::kIdnaRows[generated::two_stage_lookup(
            generated::kIdnaRowIndexStage1, generated::kIdnaRowIndexStage2,
            generated::kIdnaRowIndexShift, c)];
        if (static_cast<IdnaStatus>(row.status) != IdnaStatus::disallowed) return false;
    }
    return true;
}
static_assert(table_disallows_surrogates());

// The code point at `pos` for the mapping pass, moving `pos` past it: a str's code unit as it
// is, or a code point decoded from UTF-8 (false for ill-formed UTF-8).
template <class Unit>
bool next_code_point_to_map(std::span<const Unit> units, std::size_t& pos, char32_t& c) noexcept {
    c = units[pos++];
    return true;
}

bool next_code_point_to_map(std::string_view text, std::size_t& pos, char32_t& c) noexcept {
    return next_code_point(text, pos, c);
}

// Maps every code point of `name` by the UTS #46 table into `mapped` as it decodes it, noting
// its labels in `labels`, then puts the result into NFC; returns what the later rules need
// to know of it, or nothing for a code point that no name may hold. ASCII never reaches the table:
// with UseSTD3ASCIIRules off, A to Z map to a to z and every other ASCII character is valid. The
// facts are a local of their own: kept behind a reference, they would be stored again after every
// code point written, which their byte-sized fields may alias; so is `name`, taken by value, whose
// bounds would otherwise be loaded again after every store.
template <class Text>
std::optional<MappedFacts> map_and_normalize(const Text name, MappedName& mapped,
                                             LabelEnds& labels) {
    MappedFacts facts;
    std::uint8_t label_flags = 0;
    // A unit is never more than one code point of the mapped name, and neither is an ASCII
    // or valid code point: room for the rest of the name is made at the start and again
    // after each replacement, the only thing that may be longer.
    char32_t* out = mapped.room(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        if (unit_at(name, pos) < 0x80) {
            do {
                const char32_t unit = unit_at(name, pos);
                if (unit >= 0x80) break;
                label_flags |= kAsciiFlags[unit];
                if (unit == kLabelSeparator) {
                    labels.add(mapped.offset(out), label_flags);
                    label_flags = 0;
                }
                *out++ = unit >= U'A' && unit <= U'Z' ? unit + 0x20 : unit;
            } while (++pos < name.size());
            facts.add_ascii();
            continue;
        }
        char32_t c;
        if (!next_code_point_to_map(name, pos, c)) return std::nullopt;
        const generated::IdnaRow& row = idna_row(c);
        // Most code points of a name stand for themselves, and most of those are starters.
        if (is_valid_starter(row)) {
            *out++ = c;
            label_flags |= kNonAsciiFlags;
            facts.add_starter(row);
            continue;
        }
        switch (static_cast<IdnaStatus>(row.status)) {
            case IdnaStatus::valid:
            case IdnaStatus::deviation:  // nontransitional processing keeps deviations
                *out++ = c;
                label_flags |= kNonAsciiFlags;
                facts.add_output(row);
                break;
            case IdnaStatus::mapped: {
                mapped.commit(out);
                // A replacement may be ASCII, and may hold a dot (U+3002 IDEOGRAPHIC FULL
                // STOP is one).
                const std::u32string_view replacement = idna_replacement(row);
                for (std::size_t i = 0; i < replacement.size(); ++i) {
                    if (replacement[i] == kLabelSeparator) {
                        labels.add(mapped.size() + i, label_flags);
                        label_flags = 0;
                    } else {
                        label_flags |= code_point_flags(replacement[i]);
                    }
                }
                mapped.append(replacement);
                out = mapped.room(name.size() - pos);
                facts.add_output(row);
                break;
            }
            case IdnaStatus::ignored: break;
            case IdnaStatus::disallowed: return std::nullopt;
        }
    }
    mapped.commit(out);
    labels.add(mapped.size(), label_flags);
    if (!facts.nfc_quick()) {
        std::u32string normalized(mapped.view());
        normalize_nfc(normalized);
        mapped.assign(normalized);
        labels.forget();
        facts.reset();
        for (const char32_t c : normalized) facts.add(c);
    }
    return facts;
}

// Whether the decoded form of an "xn--" label is what mapping and NFC would have left: in
// NFC, and every code point valid (or a deviation, which nontransitional processing keeps).
// A label that did not come in as "xn--" is that by construction.
bool is_unchanged_by_mapping(std::u32string_view label) {
    for (const char32_t c : label) {
        if (c < 0x80) {
            if (c >= U'A' && c <= U'Z') return false;
            continue;
        }
        const IdnaStatus status = idna_mapping(c).status;
        if (status != IdnaStatus::valid && status != IdnaStatus::deviation) return false;
    }
    if (is_nfc_quick(label)) return true;
    std::u32string normalized(label);
    normalize_nfc(normalized);
    return normalized == label;
}

// Tracks CheckBidi over the labels decoded from "xn--" form, which the mapping pass never
// saw: the rule binds every label of the name once some label holds a right-to-left
// character, which may come after the labels it binds.
struct DecodedBidi {
    bool has_right_to_left = false;
    bool labels_satisfy_rule = true;

    void add(std::u32string_view label) noexcept {
        const BidiLabelFacts facts = bidi_label_facts(label);
        has_right_to_left |= facts.has_right_to_left;
        labels_satisfy_rule &= facts.satisfies_rule;
    }
};

// The validity criteria that a non-ASCII label, decoded or not, may still break, but for
// the bidi rule, which binds the whole name. A label cannot hold U+002E here: the name was
// split at it, and decoding adds only code points from U+0080 up. `may_hold_joiner` is false
// only when the label is known to hold neither joiner.
bool meets_label_criteria(std::u32string_view label, bool may_hold_joiner) noexcept {
    if (is_mark(label.front())) return false;
    return !may_hold_joiner || satisfies_joiner_rules(label);
}

// The ASCII form written into a caller's fixed buffer; a form longer than the buffer makes
// the conversion fail, as the callers of this one have no use for it.
class BoundedAscii final : public AsciiLabelSink {
public:
    explicit BoundedAscii(std::span<char> buffer) noexcept : buffer_(buffer) {}

    bool ascii_label(std::u32string_view label, LabelFacts) override {
        if (!separate()) return false;
        if (label.size() > buffer_.size() - size_) return false;
        for (const char32_t c : label) buffer_[size_++] = static_cast<char>(c);
        return true;
    }

    bool encoded_label(std::u32string_view label, LabelFacts) override {
        if (!separate() || kAcePrefix.size() > buffer_.size() - size_) return false;
        for (const char32_t c : kAcePrefix) buffer_[size_++] = static_cast<char>(c);
        const std::optional<std::size_t> written = punycode_encode(label, buffer_.subspan(size_));
        if (!written) return false;
        size_ += *written;
        return true;
    }

    std::string_view view() const noexcept { return {buffer_.data(), size_}; }

private:
    // The dot before every label but the first.
    bool separate() noexcept {
        if (first_) {
            first_ = false;
            return true;
        }
        if (size_ == buffer_.size()) return false;
        buffer_[size_++] = '.';
        return true;
    }

    std::span<char> buffer_;
    std::size_t size_ = 0;
    bool first_ = true;
};

// The ASCII form in a growing string, however long.
class GrowingAscii final : public AsciiLabelSink {
public:
    explicit GrowingAscii(std::string& out) noexcept : out_(out) {}

    bool ascii_label(std::u32string_view label, LabelFacts) override {
        separate();
        for (const char32_t c : label) out_.push_back(static_cast<char>(c));
        return true;
    }

    bool encoded_label(std::u32string_view label, LabelFacts) override {
        separate();
        for (const char32_t c : kAcePrefix) out_.push_back(static_cast<char>(c));
        return punycode_encode(label, out_);
    }

private:
    void separate() {
        if (!first_) out_.push_back('.');
        first_ = false;
    }

    std::string& out_;
    bool first_ = true;
};

// Whether an "xn--" label keeps its ASCII form: its decoded form passes. Punycode has one
// spelling per text, so encoding the decoded form again would give the label back. Out of
// line: the decoded text's storage would otherwise weigh on every label's checks.
[[gnu::noinline]] bool ace_label_passes(std::u32string_view label, DecodedBidi& bidi) {
    std::u32string decoded;
    if (!punycode_decode(label.substr(kAcePrefix.size()), decoded) || is_ascii(decoded)) {
        return false;
    }
    if (is_ace_label(decoded)) return false;
    if (!is_unchanged_by_mapping(decoded)) return false;
    if (!meets_label_criteria(decoded, true)) return false;
    bidi.add(decoded);
    return true;
}

// Checks one label, whose code points have `flags`, and hands it to `sink`.
bool convert_label(std::u32string_view label, std::uint8_t flags, const MappedFacts& facts,
                   DecodedBidi& bidi, AsciiLabelSink& sink) {
    const LabelFacts label_facts(flags);
    if (!label_facts.non_ascii()) {
        if (is_ace_label(label) && !ace_label_passes(label, bidi)) return false;
        return sink.ascii_label(label, label_facts);
    }
    if (is_ace_label(label)) return false;
    if (!meets_label_criteria(label, facts.has_joiner())) return false;
    return sink.encoded_label(label, label_facts);
}

// In a bidi domain name every label is bound by the rule. The labels of the mapped name are
// checked here, once the name is known to be one, so that a name without right-to-left text
// never looks them up; an "xn--" label is checked in its decoded form instead.
bool mapped_labels_satisfy_bidi_rule(std::u32string_view mapped, const LabelEnds& labels) {
    return labels.for_each(mapped, [](std::u32string_view label, std::uint8_t) {
        return is_ace_label(label) || bidi_label_facts(label).satisfies_rule;
    });
}

// Everything after the mapping pass reads the mapped name alone, whatever form the name
// came in.
template <class Text>
bool convert_name(const Text& name, AsciiLabelSink& sink) {
    MappedName mapped;
    LabelEnds labels;
    const std::optional<MappedFacts> facts = map_and_normalize(name, mapped, labels);
    if (!facts) return false;

    DecodedBidi decoded_bidi;
    const bool converted =
        labels.for_each(mapped.view(), [&](std::u32string_view label, std::uint8_t flags) {
            return convert_label(label, flags, *facts, decoded_bidi, sink);
        });
    if (!converted) return false;
    if (!facts->has_right_to_left() && !decoded_bidi.has_right_to_left) return true;
    return decoded_bidi.labels_satisfy_rule &&
           mapped_labels_satisfy_bidi_rule(mapped.view(), labels);
}

}  // namespace

bool to_ascii_labels(std::string_view name, AsciiLabelSink& sink) {
    return convert_name(name, sink);
}

bool to_ascii_labels(std::span<const std::uint8_t> name, AsciiLabelSink& sink) {
    return convert_name(name, sink);
}

bool to_ascii_labels(std::span<const std::uint16_t> name, AsciiLabelSink& sink) {
    return convert_name(name, sink);
}

bool to_ascii_labels(std::span<const std::uint32_t> name, AsciiLabelSink& sink) {
    return convert_name(name, sink);
}

bool to_ascii(std::string_view name, std::string& out) {
    GrowingAscii ascii(out);
    return to_ascii_labels(name, ascii);
}

std::optional<std::string_view> to_ascii_within(std::string_view name, std::span<char> buffer) {
    BoundedAscii ascii(buffer);
    if (!to_ascii_labels(name, ascii)) return std::nullopt;
    return ascii.view();
}

}  // namespace quillet::unicode
