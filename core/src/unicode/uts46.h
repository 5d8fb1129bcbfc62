// UTS #46 ToASCII with the one profile the domain check uses: nontransitional processing,
// CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, CheckHyphens off (so no decoded
// label may begin with "xn--"), VerifyDnsLength off (empty labels and any length pass).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::unicode {

// What begins the ASCII form of every label that holds a code point above U+007F.
inline constexpr std::u32string_view kAcePrefix = U"xn--";

// What the conversion noted of a label's code points as it wrote them, so that a sink
// applying the label rules need not read the label again for them: the OR of each code
// point's flags.
class LabelFacts {
public:
    enum Flag : std::uint8_t {
        kNonAscii = 1,  // a code point above U+007F
        kNotInSet = 2,  // one below U+0080 that is no letter, digit or '-'
        kNotDigit = 4,  // one that is no digit 0-9
    };

    constexpr explicit LabelFacts(std::uint8_t flags) noexcept : flags_(flags) {}

    // Whether every code point below U+0080 is a letter, a digit or '-'.
    constexpr bool ascii_in_label_set() const noexcept { return (flags_ & kNotInSet) == 0; }
    // Whether every code point is a digit 0-9, as in an empty label.
    constexpr bool all_digits() const noexcept { return (flags_ & kNotDigit) == 0; }
    constexpr bool non_ascii() const noexcept { return (flags_ & kNonAscii) != 0; }

private:
    std::uint8_t flags_;
};

// Takes the labels of a name's ASCII form in order, as the conversion settles each, instead
// of the form as text; a '.' stands between every two of them. A caller that needs only
// facts about the form (its lengths and byte classes) learns them without spelling out the
// Punycode.
class AsciiLabelSink {
public:
    // A label that stands in the ASCII form as it is: ASCII only, possibly empty, possibly an
    // "xn--" label whose decoded form passed. Returns false to end the conversion.
    virtual bool ascii_label(std::u32string_view label, LabelFacts facts) = 0;

    // A label holding a code point above U+007F, whose ASCII form is "xn--" followed by the
    // Punycode of `label` (never all digits). Returns false to end the conversion.
    virtual bool encoded_label(std::u32string_view label, LabelFacts facts) = 0;

protected:
    ~AsciiLabelSink() = default;
};

// The conversion of to_ascii, with its labels handed to `sink` rather than written out; a
// label is handed over once it has passed every check of its own, and the bidi rule, which
// binds the whole name, is checked after the last one. False at the first error, or when
// the sink refuses a label. The views passed to `sink` live until this returns.
bool to_ascii_labels(std::string_view name, AsciiLabelSink& sink);

// The same conversion for a name given as the code units of a str, one code point each
// (Latin-1, UCS-2 or UCS-4 storage), read where they lie: no UTF-8 form is written or
// decoded. A surrogate fails the conversion, as ill-formed UTF-8 does.
bool to_ascii_labels(std::span<const std::uint8_t> name, AsciiLabelSink& sink);
bool to_ascii_labels(std::span<const std::uint16_t> name, AsciiLabelSink& sink);
bool to_ascii_labels(std::span<const std::uint32_t> name, AsciiLabelSink& sink);

// Appends the ASCII form of `name` to `out`: every code point mapped, the whole text put
// into NFC, split into labels at U+002E, "xn--" labels decoded and checked, every label
// checked against the validity criteria, and each non-ASCII label written as "xn--" and its
// Punycode. Returns false, with `out` in an unspecified state, at the first error of any
// kind, ill-formed UTF-8 included. Reads only inside `name`.
bool to_ascii(std::string_view name, std::string& out);

// The same conversion with its ASCII form written to `buffer` (no allocation for the usual
// name): that form, or nothing when the conversion fails or the form does not fit.
std::optional<std::string_view> to_ascii_within(std::string_view name, std::span<char> buffer);

}  // namespace quillet::unicode
