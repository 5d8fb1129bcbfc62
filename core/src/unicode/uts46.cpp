#include "unicode/uts46.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "unicode/bidi_rule.h"
#include "unicode/joiner_rule.h"
#include "unicode/nfc.h"
#include "unicode/properties.h"
#include "unicode/punycode.h"
#include "unicode/utf8.h"

namespace quillet::unicode {

namespace {

constexpr char32_t kLabelSeparator = U'.';
constexpr std::u32string_view kAcePrefix = U"xn--";

// The name after mapping. Every name the domain check converts (253 bytes at most) fits on
// the stack unless mapping expands it several times over; only then is the heap used.
class MappedName {
public:
    void push_back(char32_t c) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = c;
    }

    void append(std::u32string_view text) {
        if (size_ + text.size() > capacity_) grow(size_ + text.size());
        std::copy(text.begin(), text.end(), data_ + size_);
        size_ += text.size();
    }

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

// Maps every code point of `name` by the UTS #46 table into `mapped` as it decodes it, then
// puts the result into NFC. ASCII never reaches the table: with UseSTD3ASCIIRules off, A to
// Z map to a to z and every other ASCII character is valid.
bool map_and_normalize(std::string_view name, MappedName& mapped) {
    for (std::size_t pos = 0; pos < name.size();) {
        const auto byte = static_cast<unsigned char>(name[pos]);
        if (byte < 0x80) {
            mapped.push_back(byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte);
            ++pos;
            continue;
        }
        char32_t c;
        if (!next_code_point(name, pos, c)) return false;
        const IdnaMapping mapping = idna_mapping(c);
        switch (mapping.status) {
            case IdnaStatus::valid:
            case IdnaStatus::deviation:  // nontransitional processing keeps deviations
                mapped.push_back(c);
                break;
            case IdnaStatus::mapped:
                mapped.append(mapping.replacement);
                break;
            case IdnaStatus::ignored:
                break;
            case IdnaStatus::disallowed:
                return false;
        }
    }
    if (!is_nfc_quick(mapped.view())) {
        std::u32string normalized(mapped.view());
        normalize_nfc(normalized);
        mapped.assign(normalized);
    }
    return true;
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

// Tracks CheckBidi over the whole name: the rule binds every label, but only once some
// label holds a right-to-left character, which may come after the labels it binds.
struct BidiState {
    bool bidi_domain = false;
    bool non_ascii_labels_satisfy_rule = true;

    void add(std::u32string_view label) noexcept {
        const BidiLabelFacts facts = bidi_label_facts(label);
        bidi_domain |= facts.has_right_to_left;
        non_ascii_labels_satisfy_rule &= facts.satisfies_rule;
    }
};

// The validity criteria that a non-ASCII label, decoded or not, may still break. A label
// cannot hold U+002E here: the name was split at it, and decoding adds only code points
// from U+0080 up.
bool meets_validity_criteria(std::u32string_view label, BidiState& bidi) {
    if (is_mark(label.front())) return false;
    if (!satisfies_joiner_rules(label)) return false;
    bidi.add(label);
    return true;
}

// Converts one label, appending its ASCII form to `out`.
bool convert_label(std::u32string_view label, BidiState& bidi, std::string& out) {
    if (is_ascii(label)) {
        const std::size_t start = out.size();
        for (const char32_t c : label) out.push_back(static_cast<char>(c));
        if (!is_ace_label(label)) return true;
        // An "xn--" label keeps its ASCII form once its decoded form passes; Punycode has one
        // spelling per text, so encoding the decoded form again would give it back.
        std::u32string decoded;
        const std::string_view encoded =
            std::string_view(out).substr(start + kAcePrefix.size());
        if (!punycode_decode(encoded, decoded) || is_ascii(decoded)) return false;
        if (is_ace_label(decoded)) return false;
        if (!is_unchanged_by_mapping(decoded)) return false;
        return meets_validity_criteria(decoded, bidi);
    }
    if (is_ace_label(label)) return false;
    if (!meets_validity_criteria(label, bidi)) return false;
    out.append("xn--");
    return punycode_encode(label, out);
}

// In a bidi domain name the plain ASCII labels are bound by the rule too; they were passed
// over while converting, so that a name without right-to-left text never looks them up.
bool ascii_labels_satisfy_bidi_rule(std::u32string_view mapped) noexcept {
    while (true) {
        const std::size_t dot = mapped.find(kLabelSeparator);
        const std::u32string_view label = mapped.substr(0, dot);
        if (is_ascii(label) && !is_ace_label(label) && !bidi_label_facts(label).satisfies_rule) {
            return false;
        }
        if (dot == std::u32string_view::npos) return true;
        mapped.remove_prefix(dot + 1);
    }
}

}  // namespace

bool to_ascii(std::string_view name, std::string& out) {
    MappedName mapped;
    if (!map_and_normalize(name, mapped)) return false;

    BidiState bidi;
    std::u32string_view rest = mapped.view();
    while (true) {
        const std::size_t dot = rest.find(kLabelSeparator);
        if (!convert_label(rest.substr(0, dot), bidi, out)) return false;
        if (dot == std::u32string_view::npos) break;
        out.push_back('.');
        rest.remove_prefix(dot + 1);
    }
    if (!bidi.bidi_domain) return true;
    return bidi.non_ascii_labels_satisfy_rule && ascii_labels_satisfy_bidi_rule(mapped.view());
}

}  // namespace quillet::unicode
