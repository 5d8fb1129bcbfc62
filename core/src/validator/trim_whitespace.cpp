#include "validator/trim_whitespace.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes.h"
#include "unicode/white_space.h"

namespace quillet {

namespace {

// One decoded character: its code point and how many bytes it took. A malformed or cut
// sequence decodes as a non-whitespace character, so a trim simply stops there.
struct Decoded {
    char32_t code_point;
    std::size_t size;
};

constexpr Decoded kNotDecoded{0xFFFD, 0};

bool is_continuation(unsigned byte) noexcept { return (byte & 0xC0) == 0x80; }

// Number of bytes a lead byte announces; 0 for a continuation or an invalid lead.
std::size_t sequence_size(unsigned lead) noexcept {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes the sequence of `size` bytes at `start`, which the caller has bounded by the text.
Decoded decode_at(std::string_view text, std::size_t start, std::size_t size) noexcept {
    const unsigned lead = byte_at(text, start);
    if (sequence_size(lead) != size) return kNotDecoded;
    char32_t cp = size == 1 ? lead : lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) {
        const unsigned next = byte_at(text, start + k);
        if (!is_continuation(next)) return kNotDecoded;
        cp = (cp << 6) | (next & 0x3F);
    }
    // An overlong form is malformed too: "\xE0\x80\xA0" spells a space, yet it is no
    // character, so it must stop the trim rather than be cut away as whitespace.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[size]) return kNotDecoded;
    return {cp, size};
}

Decoded decode_first(std::string_view text) noexcept {
    const std::size_t size = sequence_size(byte_at(text, 0));
    if (size == 0 || size > text.size()) return kNotDecoded;
    return decode_at(text, 0, size);
}

// Walks back over at most three continuation bytes to the lead byte of the last character.
Decoded decode_last(std::string_view text) noexcept {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && is_continuation(byte_at(text, start))) {
        --start;
    }
    return decode_at(text, start, text.size() - start);
}

// Whether the character that `lead` begins is surely not whitespace, decided from that byte
// alone: an ASCII byte is a whole character, and every non-ASCII whitespace character is
// encoded with a lead byte of C2 (U+0085, U+00A0), E1 (U+1680), E2 (U+2000 to U+205F) or
// E3 (U+3000).
bool starts_non_space(unsigned lead) noexcept {
    if (lead < 0x80) return !unicode::is_white_space(static_cast<char32_t>(lead));
    return lead != 0xC2 && (lead < 0xE1 || lead > 0xE3);
}

// The same for the character that the byte `last` ends: every non-ASCII whitespace
// character ends in one of 0x80 to 0x8A, 0x9F, 0xA0, 0xA8, 0xA9 and 0xAF.
bool ends_non_space(unsigned last) noexcept {
    if (last < 0x80) return !unicode::is_white_space(static_cast<char32_t>(last));
    return (last > 0x8A && last != 0x9F && last != 0xA0 && last != 0xA8 && last != 0xA9 &&
            last != 0xAF);
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) noexcept {
    // Most texts begin and end with a character that one byte shows is no whitespace:
    // nothing to decode or trim.
    if (!text.empty() && starts_non_space(byte_at(text, 0)) &&
        ends_non_space(byte_at(text, text.size() - 1))) {
        return text;
    }
    while (!text.empty()) {
        const Decoded first = decode_first(text);
        if (first.size == 0 || !unicode::is_white_space(first.code_point)) break;
        text.remove_prefix(first.size);
    }
    while (!text.empty()) {
        const Decoded last = decode_last(text);
        if (last.size == 0 || !unicode::is_white_space(last.code_point)) break;
        text.remove_suffix(last.size);
    }
    return text;
}

bool is_all_ascii(std::string_view bytes) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    std::uint64_t seen = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        seen |= word;
    }
    for (; i < bytes.size(); ++i) seen |= byte_at(bytes, i);
    return (seen & kHighBits) == 0;
}

}  // namespace quillet
