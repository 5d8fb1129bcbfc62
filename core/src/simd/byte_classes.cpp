/*
 * Sorts the bytes of a text into classes, giving one bit mask per class in which bit i % 64 of
 * word i / 64 stands for byte i. classify_bytes walks the text in 16-byte chunks, and
 * classify_chunk adds each chunk's bits to the masks at its offset. An SSE2 and a scalar
 * classify_chunk apply the same sets, so a change to one must be made in the other.
 */
#include "simd/byte_classes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {
namespace {

constexpr std::size_t kChunk = 16;

void set_bits(ByteClasses::Mask& mask, std::size_t offset, std::uint64_t bits) noexcept {
    // Offsets are multiples of 16 and `bits` has at most 16 bits, so a chunk never straddles two
    // words: offset 112 fills bits 48 to 63 of word 1. The OR needs masks that started at zero.
    mask[offset / 64] |= bits << (offset % 64);
}

#if defined(__SSE2__)

inline __m128i equal(__m128i v, char c) noexcept { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// lo <= v <= hi as unsigned bytes: v - lo wraps below lo, so one unsigned minimum decides.
inline __m128i in_range(__m128i v, unsigned char lo, unsigned char hi) noexcept {
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(hi - lo));
    // For '0' to '9' the limit is 9: '5' shifts to 5 and the minimum leaves it equal, while '/'
    // wraps to 255, becomes 9 and fails.
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, limit), shifted);
}

inline std::uint64_t bits_of(__m128i v) noexcept {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
}

// Always reads 16 bytes, so a shorter remainder must be padded by the caller; no alignment is
// needed.
void classify_chunk(const unsigned char* bytes, std::size_t offset, ByteClasses& classes) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i at = equal(v, '@');
    const __m128i dot = equal(v, '.');
    const __m128i hyphen = equal(v, '-');
    const __m128i alnum = _mm_or_si128(
        in_range(v, '0', '9'), _mm_or_si128(in_range(v, 'A', 'Z'), in_range(v, 'a', 'z')));
    // The local set is printable ASCII without the twelve specials " ( ) , : ; < > @ [ \ ].
    const __m128i specials = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(equal(v, '"'), in_range(v, '(', ')')),
                     _mm_or_si128(equal(v, ','), in_range(v, ':', '<'))),
        _mm_or_si128(_mm_or_si128(equal(v, '>'), at), in_range(v, '[', ']')));
    // andnot inverts its first operand, so this keeps the range minus the specials. '.' stays in
    // the set.
    const __m128i local = _mm_andnot_si128(specials, in_range(v, 0x21, 0x7E));
    // '.' is included, so the mask covers a whole dotted domain, not one label.
    const __m128i label = _mm_or_si128(alnum, _mm_or_si128(hyphen, dot));

    set_bits(classes.at, offset, bits_of(at));
    set_bits(classes.dot, offset, bits_of(dot));
    set_bits(classes.hyphen, offset, bits_of(hyphen));
    // The raw bytes serve as their own mask, because movemask takes each byte's top bit, set
    // exactly from 0x80 up.
    set_bits(classes.high, offset, bits_of(v));
    set_bits(classes.local, offset, bits_of(local));
    set_bits(classes.label, offset, bits_of(label));
}

#else

bool in_local_set(unsigned char b) noexcept {
    if (b < 0x21 || b > 0x7E) return false;
    // The length 12 leaves the string's closing NUL out of the search.
    return std::memchr("\"(),:;<>@[\\]", b, 12) == nullptr;
}

void classify_chunk(const unsigned char* bytes, std::size_t offset, ByteClasses& classes) noexcept {
    for (std::size_t k = 0; k < kChunk; ++k) {
        const unsigned char b = bytes[k];
        const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        const std::size_t bit = offset + k;
        auto put = [&](ByteClasses::Mask& mask, bool on) {
            if (on) mask[bit / 64] |= std::uint64_t{1} << (bit % 64);
        };
        put(classes.at, b == '@');
        put(classes.dot, b == '.');
        put(classes.hyphen, b == '-');
        put(classes.high, b >= 0x80);
        put(classes.local, in_local_set(b));
        put(classes.label, alnum || b == '-' || b == '.');
    }
}

#endif

}  // namespace

ByteClasses classify_bytes(std::string_view text) noexcept {
    // Bytes past kMaxClassifiedLength are dropped silently and get no bits, so a caller that must
    // judge them has to check the length itself.
    text = text.substr(0, kMaxClassifiedLength);
    ByteClasses classes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // For 37 bytes this is 32: two full chunks, then a tail of 5. An empty text skips both steps,
    // and its pointer is never read.
    const std::size_t whole = text.size() - text.size() % kChunk;
    for (std::size_t offset = 0; offset < whole; offset += kChunk) {
        classify_chunk(bytes + offset, offset, classes);
    }
    if (whole < text.size()) {
        // The last partial chunk goes through a zeroed copy: a NUL byte belongs to no class,
        // so the bits beyond the text stay clear.
        unsigned char tail[kChunk] = {};
        // Copying also keeps the 16-byte load from reading beyond the end of the text.
        std::memcpy(tail, bytes + whole, text.size() - whole);
        classify_chunk(tail, whole, classes);
    }
    return classes;
}

}  // namespace quillet
