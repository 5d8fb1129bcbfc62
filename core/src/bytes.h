// Reading and writing the bytes of address text. A text is a view with a length: never
// NUL-terminated, and any byte value may occur in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillet {

// The byte at `i` of `text` as a value 0..255, whatever the signedness of char; usable as
// an index into a 256-entry table.
constexpr unsigned char byte_at(std::string_view text, std::size_t i) noexcept {
    return static_cast<unsigned char>(text[i]);
}

// Copies `text` to `out` and returns the end of the copy.
inline char* put(char* out, std::string_view text) noexcept {
    // memcpy with a null source is undefined even for zero bytes; an empty view may be one.
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The 0x80 bit of each byte of `word`, eight ASCII bytes, that is 'A' to 'Z': adding 0x3F
// carries a byte to 0x80 when it is 'A' or above, and adding 0x25 does not when it is 'Z' or
// below. No byte is 0x80 or above, so no sum carries into the next byte.
constexpr std::uint64_t ascii_upper_bits(std::uint64_t word) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    return (word + 0x3F * kOnes) & ~(word + 0x25 * kOnes) & (0x80 * kOnes);
}

}  // namespace quillet
