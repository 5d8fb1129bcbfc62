// The AVX2 kernel, 32 bytes at a time, with the character sets looked up by nibble tables.
// It runs only where the processor reports AVX2 (simd/kernel_table.cpp).
//
// The target is set for this region of code only, not by a flag for the whole file: inline
// functions of the headers above it (the standard library's among them) stay compiled for
// the baseline, so the linker can never keep an AVX2 copy of one where another kernel
// calls it.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "rules/character_sets.h"
#include "rules/limits.h"
#include "simd/byte_classes.h"
#include "simd/kernel_table.h"
#include "simd/scan.h"
#include "simd/ucs2_utf8_encoder.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt,bmi,bmi2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,popcnt,bmi,bmi2")
#endif

namespace quillet::kernels::avx2 {
namespace {

// Two 16-entry tables, indexed by the low and by the high nibble of a byte; the AND of the
// two entries has a bit set exactly when the byte lies in one of the rectangles below (a set
// of rows, that is high nibbles, times a set of low nibbles). The four label bits cover the
// label set and '.' exactly; the four others add the rest of the local set, and may cover
// label bytes again. So a non-zero entry is a byte of the local set or '.', a non-zero entry
// in the label bits a byte of the label set or '.', each with one test. Bytes of 0x80 and
// above find zero in both tables.
struct NibbleTables {
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};
    std::uint8_t label_bits = 0;
};

struct Rectangle {
    std::uint8_t rows;   // bit r for the row of high nibble r
    std::uint16_t lows;  // bit l for low nibble l
};

constexpr std::uint16_t lows(std::initializer_list<unsigned> nibbles) {
    std::uint16_t bits = 0;
    for (const unsigned nibble : nibbles) bits = static_cast<std::uint16_t>(bits | 1U << nibble);
    return bits;
}

constexpr std::uint16_t lows_from(unsigned first, unsigned last) {
    return static_cast<std::uint16_t>((0xFFFFU >> (15 - last)) & (0xFFFFU << first));
}

constexpr std::array<Rectangle, 8> kRectangles = {{
    // The label bits.
    {1 << 2, lows({0xD, 0xE})},              // - .
    {1 << 3, lows_from(0x0, 0x9)},           // 0-9
    {1 << 4 | 1 << 6, lows_from(0x1, 0xF)},  // A-O a-o
    {1 << 5 | 1 << 7, lows_from(0x0, 0xA)},  // P-Z p-z
    // The rest of the local set.
    {1 << 2, lows({0x1, 0x3, 0x4, 0x5, 0x6, 0x7, 0xA, 0xB, 0xF})},  // ! # $ % & ' * + /
    {1 << 3, lows({0xD, 0xF})},                                     // = ?
    {1 << 5, lows({0xE, 0xF})},                                     // ^ _
    {1 << 6 | 1 << 7, lows({0x0, 0xB, 0xC, 0xD, 0xE})},             // ` { | } ~ (and k l m n)
}};

// With `with_at`, the last rectangle also takes row 4, which adds '@' (and K L M N) to the
// local bits.
constexpr NibbleTables make_nibble_tables(bool with_at) {
    NibbleTables tables;
    for (unsigned bit = 0; bit < kRectangles.size(); ++bit) {
        Rectangle rectangle = kRectangles[bit];
        if (with_at && bit + 1 == kRectangles.size()) rectangle.rows |= 1 << 4;
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
            if ((rectangle.rows >> nibble) & 1) tables.high[nibble] |= 1U << bit;
            if ((rectangle.lows >> nibble) & 1) tables.low[nibble] |= 1U << bit;
        }
    }
    tables.label_bits = 0x0F;  // the first four rectangles
    return tables;
}

constexpr NibbleTables kNibbles = make_nibble_tables(false);
constexpr NibbleTables kNibblesWithAt = make_nibble_tables(true);

constexpr bool nibble_tables_match_the_sets() {
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned entry = b < 0x80 ? (kNibbles.low[b & 15] & kNibbles.high[b >> 4]) : 0;
        if (((entry & kNibbles.label_bits) != 0) != (is_label_byte(b) || b == '.')) return false;
        if ((entry != 0) != (is_local_byte(b) || b == '.')) return false;
    }
    return true;
}

static_assert(nibble_tables_match_the_sets());

constexpr bool the_at_tables_add_only_at() {
    for (unsigned b = 0; b < 256; ++b) {
        const auto entry = [b](const NibbleTables& t) -> unsigned {
            return b < 0x80 ? (t.low[b & 15] & t.high[b >> 4]) : 0;
        };
        const unsigned plain = entry(kNibbles);
        const unsigned with_at = entry(kNibblesWithAt);
        if ((with_at & kNibbles.label_bits) != (plain & kNibbles.label_bits)) return false;
        if ((with_at != 0) != (plain != 0 || b == '@')) return false;
    }
    return true;
}

static_assert(the_at_tables_add_only_at());

// Every constant of the classification, 32 bytes each, ready to load.
struct alignas(32) VectorConstants {
    using Bytes = std::array<std::uint8_t, 32>;
    Bytes at, dot, hyphen, low_nibble, label_bits, low_table, high_table;
    Bytes low_table_with_at, high_table_with_at;
    Bytes biased_index;  // byte k holds k ^ 0x80: indexes compared as signed bytes
    Bytes first_open;    // only byte 31 set: the byte before a text opens its first byte
};

constexpr VectorConstants::Bytes repeat(std::uint8_t byte) {
    VectorConstants::Bytes bytes{};
    bytes.fill(byte);
    return bytes;
}

constexpr VectorConstants::Bytes twice(const std::array<std::uint8_t, 16>& half) {
    VectorConstants::Bytes bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = half[k % 16];
    return bytes;
}

constexpr VectorConstants::Bytes biased_indexes() {
    VectorConstants::Bytes bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k ^ 0x80);
    return bytes;
}

constexpr VectorConstants::Bytes only_last_byte() {
    VectorConstants::Bytes bytes{};
    bytes.back() = 0xFF;
    return bytes;
}

constexpr VectorConstants kVectorConstants = {
    repeat('@'),
    repeat('.'),
    repeat('-'),
    repeat(0x0F),
    repeat(kNibbles.label_bits),
    twice(kNibbles.low),
    twice(kNibbles.high),
    twice(kNibblesWithAt.low),
    twice(kNibblesWithAt.high),
    biased_indexes(),
    only_last_byte(),
};

// GCC builds a vector of equal bytes from a general register at each use (mov, vmovd,
// vpbroadcastb: three instructions on the path of every call) and a repeated table from its
// two halves. Read through a pointer the compiler cannot follow, each constant is a single
// load, most of them folded into the instruction that uses it.
inline const VectorConstants& vector_constants() noexcept {
    const VectorConstants* constants = &kVectorConstants;
    asm("" : "+r"(constants));
    return *constants;
}

inline __m256i load_constant(const VectorConstants::Bytes& bytes) noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.data()));
}

inline __m256i load_bytes(const unsigned char* bytes) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

inline std::uint64_t bits_of(__m256i v) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
}

inline std::uint64_t bits_equal(__m256i v, const VectorConstants::Bytes& byte) noexcept {
    return bits_of(_mm256_cmpeq_epi8(v, load_constant(byte)));
}

template <bool Sets>
inline ChunkBits classify_vector(__m256i v) noexcept {
    const VectorConstants& k = vector_constants();
    ChunkBits bits{};
    bits.at = bits_equal(v, k.at);
    bits.dot = bits_equal(v, k.dot);
    bits.high = bits_of(v);
    if constexpr (!Sets) return bits;
    bits.hyphen = bits_equal(v, k.hyphen);
    // A byte of 0x80 or above has its top bit set, so the shuffle gives zero for it; the
    // high nibble is masked to 0..15 and finds zero in entries 8..15.
    const __m256i high_nibbles =
        _mm256_and_si256(_mm256_srli_epi16(v, 4), load_constant(k.low_nibble));
    const __m256i entry =
        _mm256_and_si256(_mm256_shuffle_epi8(load_constant(k.low_table), v),
                         _mm256_shuffle_epi8(load_constant(k.high_table), high_nibbles));
    const __m256i zero = _mm256_setzero_si256();
    const std::uint64_t all = 0xFFFFFFFFULL;
    const __m256i label_entry = _mm256_and_si256(entry, load_constant(k.label_bits));
    bits.label = bits_of(_mm256_cmpeq_epi8(label_entry, zero)) ^ all;
    bits.local = bits_of(_mm256_cmpeq_epi8(entry, zero)) ^ all;
    return bits;
}

// The bytes that open the one after them: '.' and '@'.
inline __m256i opening_bytes(__m256i v) noexcept {
    const VectorConstants& k = vector_constants();
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, load_constant(k.dot)),
                           _mm256_cmpeq_epi8(v, load_constant(k.at)));
}

// The bytes of `previous` and `current` moved up by one: byte 0 is the last of `previous`.
inline __m256i one_byte_later(__m256i previous, __m256i current) noexcept {
    return _mm256_alignr_epi8(current, _mm256_permute2x128_si256(previous, current, 0x21), 15);
}

// UltraRule worked out byte by byte in the vector registers, for texts of more than 64 bytes.
// Whether a byte is open follows from the byte before it, and whether it lies in the local
// part or in the domain from its index against the first '@'; so no register waits for the
// verdicts of the one before, and no branch depends on where the '@' lies (a mispredicted
// one costs more than a register's work). The masks of UltraRule are cheaper for shorter
// texts.
//
// The first '@' is judged as a local byte: the tables with '@' take it as one, and an open
// '@' is refused as any open '@' is. No '@' lies before it, and the domain after it is judged
// by the label bits, which '@' has none of.
class LongUltraRule {
public:
    explicit LongUltraRule(std::size_t first_at) noexcept
        : past_local_(_mm256_set1_epi8(static_cast<char>((first_at + 1) ^ 0x80))),
          broken_(_mm256_setzero_si256()),
          domain_dots_(broken_) {}

    // The 32 bytes from `start`; `open` marks the bytes after a '.' or an '@' (and the first
    // byte of the text). A register may overlap one judged before: its bytes get the same
    // verdicts again.
    void add(__m256i v, std::size_t start, __m256i open) noexcept {
        const VectorConstants& k = vector_constants();
        const __m256i high_nibbles =
            _mm256_and_si256(_mm256_srli_epi16(v, 4), load_constant(k.low_nibble));
        const __m256i entry = _mm256_and_si256(
            _mm256_shuffle_epi8(load_constant(k.low_table_with_at), v),
            _mm256_shuffle_epi8(load_constant(k.high_table_with_at), high_nibbles));
        const __m256i index = _mm256_add_epi8(load_constant(k.biased_index),
                                              _mm256_set1_epi8(static_cast<char>(start)));
        const __m256i local = _mm256_cmpgt_epi8(past_local_, index);  // the '@' too
        // A local byte needs any bit of its entry, a domain byte a label bit.
        const __m256i needed = _mm256_or_si256(local, load_constant(k.label_bits));
        const __m256i outside_set =
            _mm256_cmpeq_epi8(_mm256_and_si256(entry, needed), _mm256_setzero_si256());
        // An open byte may not be '.' or '@', nor '-' in the domain.
        const __m256i hyphen = _mm256_cmpeq_epi8(v, load_constant(k.hyphen));
        const __m256i refused_if_open =
            _mm256_or_si256(opening_bytes(v), _mm256_andnot_si256(local, hyphen));
        broken_ = _mm256_or_si256(broken_, _mm256_blendv_epi8(outside_set, refused_if_open, open));
        const __m256i dot = _mm256_cmpeq_epi8(v, load_constant(k.dot));
        domain_dots_ = _mm256_or_si256(domain_dots_, _mm256_andnot_si256(local, dot));
    }

    bool holds(bool ends_with_dot) const noexcept {
        return _mm256_testz_si256(broken_, broken_) &&
               !_mm256_testz_si256(domain_dots_, domain_dots_) && !ends_with_dot;
    }

private:
    __m256i past_local_;  // the biased index of the byte after the first '@'
    __m256i broken_;
    __m256i domain_dots_;
};

// The first '@' from byte 64 on, or the text's size: a rare place for it.
[[gnu::noinline]] std::size_t first_at_after_64(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last = text.size() - 32;
    for (std::size_t start = 64; start < text.size(); start += 32) {
        const std::size_t from = start < last ? start : last;
        if (const std::uint64_t ats = bits_equal(load_bytes(bytes + from), vector_constants().at);
            ats != 0) {
            return from + static_cast<std::size_t>(std::countr_zero(ats));
        }
    }
    return text.size();
}

// ultra_check of a text of 65 to 254 bytes. The first two registers always exist; the last
// ends with the text and may overlap the one before.
[[gnu::noinline]] bool long_ultra_check(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last = text.size() - 32;
    const __m256i first = load_bytes(bytes);
    const __m256i second = load_bytes(bytes + 32);
    const VectorConstants& k = vector_constants();
    const std::uint64_t ats = bits_equal(first, k.at) | bits_equal(second, k.at) << 32;
    const std::size_t first_at =
        ats != 0 ? static_cast<std::size_t>(std::countr_zero(ats)) : first_at_after_64(text);
    if (first_at == text.size()) return false;

    LongUltraRule rule(first_at);
    const __m256i first_opening = opening_bytes(first);
    rule.add(first, 0, one_byte_later(load_constant(k.first_open), first_opening));
    __m256i opening_before = opening_bytes(second);
    rule.add(second, 32, one_byte_later(first_opening, opening_before));
    for (std::size_t start = 64; start < last; start += 32) {
        const __m256i v = load_bytes(bytes + start);
        const __m256i opening = opening_bytes(v);
        rule.add(v, start, one_byte_later(opening_before, opening));
        opening_before = opening;
    }
    // The last register may overlap the one before, so the bytes before it are read afresh.
    rule.add(load_bytes(bytes + last), last, opening_bytes(load_bytes(bytes + last - 1)));
    return rule.holds(text.back() == '.');
}

}  // namespace

// A chunk is two registers, 64 bytes: the checks then spend their mask work on twice the
// bytes per step.
struct Target {
    static constexpr std::string_view kName = "avx2";
    static constexpr std::size_t kWidth = 64;
    static constexpr auto* kWriteUcs2AsUtf8 = &write_ucs2_as_utf8_avx2;

    template <bool Sets>
    [[gnu::always_inline]] static ChunkBits classify(const unsigned char* bytes) noexcept {
        return join_chunks(classify_vector<Sets>(load_bytes(bytes)),
                           classify_vector<Sets>(load_bytes(bytes + 32)), 32);
    }

    // 32 to 63 bytes: the first and the last 32, overlapping. Fewer: zero-padded (a NUL byte
    // belongs to no class).
    template <bool Sets>
    [[gnu::always_inline]] static ChunkBits classify_short(const unsigned char* bytes,
                                                           std::size_t n) noexcept {
        if (n < 32) return classify_vector<Sets>(load_padded32(bytes, n));
        return join_chunks(classify_vector<Sets>(load_bytes(bytes)),
                           classify_vector<Sets>(load_bytes(bytes + n - 32)), n - 32);
    }

    // Over 64 bytes, long_ultra_check above replaces the loop of pieces.
    static bool ultra_check_long(std::string_view text) noexcept { return long_ultra_check(text); }

private:
    // The first n < 32 bytes, zero above them, without reading past them. From 16 bytes on,
    // the rest is the last 16 bytes moved down by a shuffle that drops what the first 16
    // already hold.
    static __m256i load_padded32(const unsigned char* bytes, std::size_t n) noexcept {
        if (n < 16) return _mm256_zextsi128_si256(padded16(bytes, n));
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - 16));
        const __m128i down =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShiftDown.data() + (32 - n)));
        return _mm256_set_m128i(_mm_shuffle_epi8(last, down), first);
    }

    // Loaded from offset s, a shuffle that moves bytes down by s and zeroes the rest (an
    // index with the top bit set gives zero).
    static constexpr std::array<std::uint8_t, 32> kShiftDown = {
        0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,
        11,   12,   13,   14,   15,   0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

    static __m128i padded16(const unsigned char* bytes, std::size_t n) noexcept {
        const Padded16 padded = load_padded16(bytes, n);
        return _mm_set_epi64x(static_cast<long long>(padded.high),
                              static_cast<long long>(padded.low));
    }
};

#include "simd/kernels/generic.h"

}  // namespace quillet::kernels::avx2

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
