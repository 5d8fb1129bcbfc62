// The byte sets of the address rules, defined once for every tier: full validation, the
// domain check, the fast checks and the vector classifiers all read them from here.
//
// kByteClass holds every set as one bit per byte value, for a lookup per byte at run time
// and for generating vector lookup tables at compile time; the predicates below read it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillet {

// The bits of kByteClass. A byte may be in several sets.
enum ByteClass : std::uint8_t {
    kDigitByte = 1 << 0,   // 0-9
    kLetterByte = 1 << 1,  // A-Z and a-z
    kUpperByte = 1 << 2,   // A-Z: what lower-casing changes
    kLocalByte = 1 << 3,   // may stand anywhere in a local part (see is_local_byte)
    kLabelByte = 1 << 4,   // may stand in an ASCII domain label (see is_label_byte)
    kDotByte = 1 << 5,     // '.': separates labels; in a local part only between other bytes
    kHighByte = 1 << 6,    // 0x80 and above: part of a non-ASCII character
};

// The nineteen symbols a local part may hold besides letters, digits and '.'.
inline constexpr std::string_view kLocalSymbols = "!#$%&'*+-/=?^_`{|}~";

namespace character_sets_detail {

constexpr std::uint8_t classes_of(unsigned b) {
    const bool digit = b >= '0' && b <= '9';
    const bool upper = b >= 'A' && b <= 'Z';
    const bool letter = upper || (b >= 'a' && b <= 'z');
    const bool symbol = b < 0x80 && kLocalSymbols.find(static_cast<char>(b)) != kLocalSymbols.npos;
    std::uint8_t classes = 0;
    if (digit) classes |= kDigitByte;
    if (letter) classes |= kLetterByte;
    if (upper) classes |= kUpperByte;
    if (letter || digit || symbol) classes |= kLocalByte;
    if (letter || digit || b == '-') classes |= kLabelByte;
    if (b == '.') classes |= kDotByte;
    if (b >= 0x80) classes |= kHighByte;
    return classes;
}

constexpr std::array<std::uint8_t, 256> make_byte_class_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = classes_of(b);
    return table;
}

}  // namespace character_sets_detail

inline constexpr std::array<std::uint8_t, 256> kByteClass =
    character_sets_detail::make_byte_class_table();

constexpr bool in_class(unsigned char b, std::uint8_t classes) noexcept {
    return (kByteClass[b] & classes) != 0;
}

constexpr bool is_digit(unsigned char b) noexcept { return in_class(b, kDigitByte); }

// Letters, digits and the nineteen symbols. A '.' is allowed in a local part too, but only
// between two of these bytes, so it is a set of its own.
constexpr bool is_local_byte(unsigned char b) noexcept { return in_class(b, kLocalByte); }

// Letters, digits and '-' (which may not begin or end a label).
constexpr bool is_label_byte(unsigned char b) noexcept { return in_class(b, kLabelByte); }

}  // namespace quillet
