#include "unicode/punycode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "unicode/code_point_access.h"

namespace quillet::unicode {

namespace {

// The parameters RFC 3492 fixes for IDNA.
constexpr unsigned kBase = 36;
constexpr unsigned kTMin = 1;
constexpr unsigned kTMax = 26;
constexpr unsigned kSkew = 38;
constexpr unsigned kDamp = 700;
constexpr unsigned kInitialBias = 72;
constexpr char32_t kInitialN = 0x80;
constexpr char kDelimiter = '-';
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// What adapt's loop leaves of a delta is at most this.
constexpr unsigned kMaxAdaptedDelta = ((kBase - kTMin) * kTMax) / 2;

// The last term of adapt for every delta its loop can leave, worked out at compile time:
// a division by a variable is the slowest step of encoding, and this one runs per code point.
constexpr auto kAdaptTail = [] {
    std::array<std::uint8_t, kMaxAdaptedDelta + 1> tail{};
    for (unsigned delta = 0; delta <= kMaxAdaptedDelta; ++delta) {
        tail[delta] = static_cast<std::uint8_t>((kBase - kTMin + 1) * delta / (delta + kSkew));
    }
    return tail;
}();

// adapt divides by the number of code points handled so far, and each digit by kBase less
// its threshold: variables both. For the divisors a real label reaches, a 32-bit quotient
// comes from one multiplication by a reciprocal instead (exact for every 32-bit dividend:
// Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019).
__extension__ using Uint128 = unsigned __int128;
constexpr std::uint32_t kLargestTabulatedDivisor = 64;
constexpr auto kReciprocals = [] {
    std::array<std::uint64_t, kLargestTabulatedDivisor + 1> reciprocal{};
    for (std::uint32_t d = 2; d <= kLargestTabulatedDivisor; ++d) {
        reciprocal[d] = UINT64_C(0xFFFFFFFFFFFFFFFF) / d + 1;
    }
    return reciprocal;
}();

template <class Int>
Int divide(Int value, Int divisor) noexcept {
    if constexpr (sizeof(Int) <= sizeof(std::uint32_t)) {
        if (divisor == 1) return value;
        if (divisor <= kLargestTabulatedDivisor) {
            const auto product = static_cast<Uint128>(kReciprocals[divisor]) * value;
            return static_cast<Int>(product >> 64);
        }
    }
    return value / divisor;
}

template <class Int>
Int adapt(Int delta, Int points, bool first_time) noexcept {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += divide(delta, points);
    Int k = 0;
    while (delta > kMaxAdaptedDelta) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + kAdaptTail[delta];
}

// The threshold of the digit at position k of a variable-length number.
template <class Int>
constexpr Int threshold(Int k, Int bias) noexcept {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";

char encode_digit(std::uint64_t digit) noexcept { return kDigits[digit]; }

// The value of a digit, or kBase for a character that is none.
std::uint64_t decode_digit(char32_t c) noexcept {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint64_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint64_t>(c - 'A');
    if (c >= '0' && c <= '9') return static_cast<std::uint64_t>(c - '0') + 26;
    return kBase;
}

constexpr auto kPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// The number of decimal digits of `value` (at least 1): from its binary width, since
// 1233 / 4096 is just above log10(2), then one comparison with a power of ten.
constexpr unsigned decimal_digits(std::uint64_t value) noexcept {
    value |= 1;  // 0 has one digit, like 1; no other value changes its count
    const unsigned below = static_cast<unsigned>(std::bit_width(value) * 1233) >> 12;
    return below + (value >= kPowersOfTen[below] ? 1 : 0);
}

// The most characters the number of a delta below `limit` takes: each digit but the last of
// it divides what is left by at least kBase - kTMax = 10, so one digit more than the limit
// has decimal digits.
constexpr std::size_t most_digits_below(std::uint64_t limit) noexcept {
    return 1 + decimal_digits(limit);
}

// The longest number one delta can need, a 64-bit one.
constexpr std::size_t kMaxDigitsPerDelta =
    most_digits_below(std::numeric_limits<std::uint64_t>::max());

// Where encode_in puts the characters of the form: a buffer with room for them all, or
// nowhere, only counting them (the size of a label's form, for the domain check's verdict).
class BufferOutput {
public:
    explicit BufferOutput(char* start) noexcept : start_(start), at_(start) {}
    void put(char c) noexcept { *at_++ = c; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(at_ - start_); }

private:
    char* start_;
    char* at_;
};

class CountOutput {
public:
    void put(char) noexcept { ++size_; }
    std::size_t size() const noexcept { return size_; }

private:
    std::size_t size_ = 0;
};

// Puts `delta` as a variable-length number of digits under `bias`.
template <class Delta, class Output>
void put_delta(Delta delta, Delta bias, Output& out) noexcept {
    for (Delta k = kBase;; k += kBase) {
        const Delta t = threshold<Delta>(k, bias);
        if (delta < t) break;
        const Delta quotient = divide<Delta>(delta - t, kBase - t);
        out.put(encode_digit(delta - quotient * (kBase - t)));
        delta = quotient;
    }
    out.put(encode_digit(delta));
}

// The longest label encode_short takes.
constexpr std::size_t kLongestShort = 64;

// Every delta of such a label stays below this: at most U+10FFFF - 0x80 steps of value, each
// over at most 64 positions, and fewer than 64 of position. It is below 2^27.
constexpr std::uint32_t kShortDeltaLimit = (kMaxCodePoint + 1) * (kLongestShort + 1);

// Below that limit a quotient by any divisor up to 64 (the points adapt divides by, the
// 36 - t of a digit) is one multiplication by ceil(2^33 / divisor) and a shift: the error
// of the rounded reciprocal, below divisor * dividend, stays under 2^33, so the product
// never passes the next multiple (Granlund and Montgomery, 1994). No 128-bit product, and
// no divisor to test for 1.
constexpr unsigned kShortReciprocalShift = 33;
constexpr std::uint32_t kLargestShortDivisor = 64;
static_assert(std::uint64_t{kShortDeltaLimit} * (kLargestShortDivisor - 1) <=
              (std::uint64_t{1} << kShortReciprocalShift));
constexpr auto kShortReciprocals = [] {
    std::array<std::uint64_t, kLargestShortDivisor + 1> reciprocal{};
    for (std::uint64_t d = 1; d <= kLargestShortDivisor; ++d) {
        reciprocal[d] = ((std::uint64_t{1} << kShortReciprocalShift) + d - 1) / d;
    }
    return reciprocal;
}();

std::uint32_t divide_short(std::uint32_t value, std::uint32_t divisor) noexcept {
    return static_cast<std::uint32_t>((value * kShortReciprocals[divisor]) >>
                                      kShortReciprocalShift);
}

// The largest bias adapt_damped_short returns: a damped delta at most doubles, staying below
// the limit, and each turn of the loop divides by 35, which it survives only a few times
// before the table's last term.
constexpr std::uint32_t kLargestShortBias = [] {
    std::uint32_t delta = kShortDeltaLimit;
    std::uint32_t k = 0;
    while (delta > kMaxAdaptedDelta) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + kAdaptTail[kMaxAdaptedDelta];
}();
static_assert(kInitialBias <= kLargestShortBias);

// The most characters one number under kShortDeltaLimit takes.
constexpr std::size_t kMostShortDigits = most_digits_below(kShortDeltaLimit);

// The threshold of digit j under bias b is k - b clamped to [kTMin, kTMax], with
// k = kBase * (j + 1): one entry of this run of clamped values, read kBase entries apart
// from one digit to the next, starting at the entry for kBase - b.
constexpr auto kClampedThresholds = [] {
    std::array<std::uint8_t, kLargestShortBias + kBase * kMostShortDigits> clamped{};
    for (std::size_t i = 0; i < clamped.size(); ++i) {
        const auto k = static_cast<std::int64_t>(i) + static_cast<std::int64_t>(kBase) -
                       static_cast<std::int64_t>(kLargestShortBias);
        clamped[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(k, kTMin, kTMax));
    }
    return clamped;
}();

// adapt for a delta below kShortDeltaLimit, already damped, and at most 64 points, given as
// where the thresholds of the next number's digits start among kClampedThresholds: the
// entry for kBase - bias, which moves one entry down for each the bias grows.
const std::uint8_t* adapt_damped_short(std::uint32_t damped, std::uint32_t points) noexcept {
    std::uint32_t delta = damped + divide_short(damped, points);
    const std::uint8_t* thresholds = kClampedThresholds.data() + kLargestShortBias;
    while (delta > kMaxAdaptedDelta) {
        delta /= kBase - kTMin;
        thresholds -= kBase;
    }
    return thresholds - kAdaptTail[delta];
}

// put_delta for a delta below kShortDeltaLimit, with the thresholds adapt_damped_short gave.
template <class Output>
void put_short_delta(std::uint32_t delta, const std::uint8_t* threshold, Output& out) noexcept {
    for (;; threshold += kBase) {
        const std::uint32_t t = *threshold;
        if (delta < t) break;
        const std::uint32_t divisor = kBase - t;
        const std::uint32_t quotient = divide_short(delta - t, divisor);
        out.put(encode_digit(delta - quotient * divisor));
        delta = quotient;
    }
    out.put(encode_digit(delta));
}

// put_short_delta under the initial bias, for the first insertion: the thresholds of its
// digits are constants, so every quotient is a multiplication by a constant and no table is
// read. That first delta carries a label's largest number, most of its digits.
template <std::uint32_t kDigit = 0, class Output>
void put_first_short_delta(std::uint32_t delta, Output& out) noexcept {
    constexpr std::uint32_t t = threshold<std::uint32_t>(kBase * (kDigit + 1), kInitialBias);
    if constexpr (kDigit + 1 < kMostShortDigits) {
        if (delta >= t) {
            const std::uint32_t quotient = divide_short(delta - t, kBase - t);
            out.put(encode_digit(delta - quotient * (kBase - t)));
            put_first_short_delta<kDigit + 1>(quotient, out);
            return;
        }
    }
    out.put(encode_digit(delta));
}

// The encoder for labels of up to kLongestShort code points, where rescanning the label for
// every distinct code point costs more than the insertions themselves. The insertions are
// made in order of value, equal values left to right: an insertion sort of the non-basic
// code points, taken left to right and kept stable, orders them so. The insertion's index is
// the number of positions to its left filled by then: all of them but those holding code
// points that come after it in that order, which are exactly those the sort passes when it
// places it. Each sorted entry packs the value above that index, and the delta is the
// distance between successive (value, index) states.
template <class Output>
void encode_short(std::u32string_view label, Output& result) noexcept {
    constexpr unsigned kIndexBits = 7;
    static_assert(kLongestShort < (1U << kIndexBits));
    static_assert((std::uint64_t{kMaxCodePoint} << kIndexBits) < (std::uint64_t{1} << 32));
    constexpr std::uint32_t kIndexMask = (1U << kIndexBits) - 1;
    // Written through a copy held in registers: every character stored through the caller's
    // output could alias its position, which would then be reloaded after each one.
    Output out = result;
    // entries[0] is below every entry, so the sort stops there without counting its slots.
    std::uint32_t entries[kLongestShort + 1];
    entries[0] = 0;
    std::uint32_t* const sorted = entries + 1;
    std::uint32_t* sorted_end = sorted;
    for (std::uint32_t position = 0; position < label.size(); ++position) {
        const char32_t c = label[position];
        if (c < kInitialN) {
            out.put(static_cast<char>(c));
            continue;
        }
        // Its position, less one for each code point the sort passes.
        std::uint32_t entry = (static_cast<std::uint32_t>(c) << kIndexBits) | position;
        const std::uint32_t above = entry | kIndexMask;
        std::uint32_t* slot = sorted_end++;
        for (; slot[-1] > above; --slot, --entry) *slot = slot[-1];
        *slot = entry;
    }
    const auto basic = static_cast<std::uint32_t>(label.size() - (sorted_end - sorted));
    if (basic > 0) out.put(kDelimiter);

    // Under 0x10FFFF * 65 every state fits 32 bits; the differences wrap back to the true,
    // non-negative delta.
    const std::uint32_t* entry = sorted;
    const std::uint32_t* const end = sorted_end;
    std::uint32_t n = kInitialN;
    std::uint32_t next_index = 0;
    // The length of the text once the next code point is in: the step of the delta per value,
    // and the points the bias adapts to after that insertion.
    std::uint32_t length = basic + 1;
    const auto next_delta = [&] {
        const std::uint32_t value = *entry >> kIndexBits;
        const std::uint32_t index = *entry & kIndexMask;
        ++entry;
        const std::uint32_t delta = (value - n) * length + index - next_index;
        n = value;
        next_index = index + 1;
        return delta;
    };
    if (entry != end) {
        // The first delta is damped harder than the later ones; the bias after the last
        // insertion would bind no further digit, so it is never worked out.
        std::uint32_t delta = next_delta();
        put_first_short_delta(delta, out);
        std::uint32_t damped = delta / kDamp;
        while (entry != end) {
            const std::uint8_t* thresholds = adapt_damped_short(damped, length++);
            delta = next_delta();
            put_short_delta(delta, thresholds, out);
            damped = delta / 2;
        }
    }
    result = out;
}

// The encoder proper, in `Delta` arithmetic: 32 bits wherever a label is short enough that
// no delta can reach 2^32 (divisions are cheaper), 64 bits otherwise. Takes the non-basic
// code points of the label sorted and without repeats, and puts the form to `out`, which
// takes up to kMaxDigitsPerDelta + 1 characters per code point; false when a delta
// overflows.
template <class Delta, class Output>
bool encode_in(std::u32string_view label, std::span<const char32_t> distinct_non_basic,
               Output& out) {
    Delta basic = 0;
    for (const char32_t c : label) {
        if (c < kInitialN) {
            out.put(static_cast<char>(c));
            ++basic;
        }
    }
    if (basic > 0) out.put(kDelimiter);

    char32_t n = kInitialN;
    Delta delta = 0;
    Delta bias = kInitialBias;
    Delta handled = basic;
    // The 32-bit form is used only where no delta can reach 2^32, so only the 64-bit form
    // checks each step.
    constexpr bool kMayOverflow = sizeof(Delta) > sizeof(std::uint32_t);
    for (const char32_t next : distinct_non_basic) {
        if constexpr (kMayOverflow) {
            Delta step = 0;
            if (__builtin_mul_overflow(static_cast<Delta>(next - n), handled + 1, &step) ||
                __builtin_add_overflow(delta, step, &delta)) {
                return false;
            }
        } else {
            delta += static_cast<Delta>(next - n) * (handled + 1);
        }
        n = next;
        for (const char32_t c : label) {
            if (c < n) {
                ++delta;
                if (kMayOverflow && delta == 0) return false;
                continue;
            }
            if (c != n) continue;
            put_delta<Delta>(delta, bias, out);
            bias = adapt<Delta>(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return true;
}

// A real label's few code points sort faster by insertion than through std::sort's general
// machinery; a long one (mapping can expand a name) goes to std::sort.
void sort_code_points(char32_t* begin, char32_t* end) noexcept {
    constexpr std::ptrdiff_t kLongestByInsertion = 24;
    if (end - begin > kLongestByInsertion) {
        std::sort(begin, end);
        return;
    }
    for (char32_t* i = begin; i != end; ++i) {
        const char32_t value = *i;
        char32_t* j = i;
        for (; j != begin && *(j - 1) > value; --j) *j = *(j - 1);
        *j = value;
    }
}

// Runs the encoder on `label` with `out`: the short-label encoder for real names, the general
// one, in the narrowest arithmetic that cannot overflow, for what mapping may expand beyond.
template <class Output>
bool encode_to(std::u32string_view label, Output& out) {
    if (label.size() <= kLongestShort) {
        encode_short(label, out);
        return true;
    }
    // A delta stays below (U+10FFFF + 1) * (label length + 3), under 2^32 for these.
    constexpr std::size_t kLongestFor32Bits = 3800;
    std::u32string non_basic_buffer(label.size(), U'\0');
    char32_t* non_basic = non_basic_buffer.data();
    // The code points are inserted in increasing order, each value once.
    char32_t* non_basic_end = std::copy_if(label.begin(), label.end(), non_basic,
                                           [](char32_t c) { return c >= kInitialN; });
    sort_code_points(non_basic, non_basic_end);
    non_basic_end = std::unique(non_basic, non_basic_end);
    const std::span<const char32_t> distinct(non_basic, non_basic_end);

    return label.size() <= kLongestFor32Bits ? encode_in<std::uint32_t>(label, distinct, out)
                                             : encode_in<std::uint64_t>(label, distinct, out);
}

// Encodes `label` into a scratch buffer and hands the result to `deliver`, which returns
// whether it took it.
template <class Deliver>
bool encode_through(std::u32string_view label, Deliver deliver) {
    // The labels of real names, those the short-label encoder takes, fit on the stack.
    char output_on_stack[kLongestShort * (kMaxDigitsPerDelta + 1) + 1];
    std::string output_on_heap;
    char* output = output_on_stack;
    if (label.size() > kLongestShort) {
        output_on_heap.resize(label.size() * (kMaxDigitsPerDelta + 1) + 1);
        output = output_on_heap.data();
    }
    BufferOutput out(output);
    if (!encode_to(label, out)) return false;
    return deliver(std::string_view(output, out.size()));
}

// The most characters the number of one insertion takes in a label of `code_points` code
// points, none above `largest`. Between two insertions the encoder's delta grows by at most
// (largest - 0x7F) for each position a code point may take, and such a label offers
// code_points + 1 positions.
constexpr std::size_t most_per_insertion(std::size_t code_points, char32_t largest) noexcept {
    return most_digits_below(
        (static_cast<std::uint64_t>(std::max(largest, kInitialN)) - (kInitialN - 1)) *
        (static_cast<std::uint64_t>(code_points) + 1));
}

// Room enough for the form of any label the short-label encoder takes, per code point: a
// basic code point takes one character (and the delimiter at most one more in all), a
// non-basic one no more than its insertion's number.
constexpr std::size_t kMostPerShortCodePoint = most_per_insertion(kLongestShort, kMaxCodePoint);

}  // namespace

bool punycode_encode(std::u32string_view label, std::string& out) {
    return encode_through(label, [&out](std::string_view encoded) {
        out.append(encoded);
        return true;
    });
}

std::optional<std::size_t> punycode_size(std::u32string_view label) {
    CountOutput out;
    if (!encode_to(label, out)) return std::nullopt;
    return out.size();
}

// The first insertion's delta is below (smallest - 0x7F) * (code_points + 1), as in
// most_per_insertion. Every later one is below (largest - smallest + 1) * (code_points + 1):
// from one value to the next the encoder adds (next - previous - 1) times at most
// code_points + 1 positions, plus at most 2 * code_points + 1 for the positions counted
// after the last insertion of the previous value, before this one, and the step between.
// A repeat of the same value adds at most code_points.
std::size_t punycode_size_bound(std::size_t code_points, std::size_t basic, char32_t smallest,
                                char32_t largest) noexcept {
    const std::size_t non_basic = code_points - basic;
    const std::size_t size = basic + (basic > 0 ? 1 : 0);
    if (non_basic == 0) return size;
    const std::uint64_t later_limit =
        (static_cast<std::uint64_t>(largest) - std::min(smallest, largest) + 1) *
        (static_cast<std::uint64_t>(code_points) + 1);
    return size + most_per_insertion(code_points, smallest) +
           (non_basic - 1) * most_digits_below(later_limit);
}

std::optional<std::size_t> punycode_encode(std::u32string_view label, std::span<char> out) {
    // A buffer with room for the longest form of any label this long takes the form in place
    // (a name's next label, mostly); any other is filled only once the form is known to fit.
    if (label.size() <= kLongestShort && label.size() * kMostPerShortCodePoint <= out.size()) {
        BufferOutput in_place(out.data());
        encode_short(label, in_place);
        return in_place.size();
    }
    std::size_t size = 0;
    const bool fits = encode_through(label, [&](std::string_view encoded) {
        if (encoded.size() > out.size()) return false;
        std::copy(encoded.begin(), encoded.end(), out.begin());
        size = encoded.size();
        return true;
    });
    if (!fits) return std::nullopt;
    return size;
}

namespace {

// The code point of one character of an encoded label, read as bytes or as code points.
char32_t code_point_of(char c) noexcept { return static_cast<unsigned char>(c); }
char32_t code_point_of(char32_t c) noexcept { return c; }

template <class Char>
bool decode(std::basic_string_view<Char> encoded, std::u32string& out) {
    const std::size_t start = out.size();
    // Everything before the last delimiter is basic code points; the delimiter itself is
    // there only when some are.
    const std::size_t delimiter = encoded.rfind(kDelimiter);
    std::size_t in = 0;
    if (delimiter != std::string_view::npos && delimiter > 0) {
        for (; in < delimiter; ++in) {
            const char32_t c = code_point_of(encoded[in]);
            if (c >= kInitialN) return false;
            out.push_back(c);
        }
        ++in;
    }

    char32_t n = kInitialN;
    std::uint64_t i = 0;
    std::uint64_t bias = kInitialBias;
    while (in < encoded.size()) {
        const std::uint64_t length = out.size() - start + 1;
        // A value of i at or above this bound would give a code point beyond U+10FFFF, so
        // the arithmetic below stays far inside 64 bits.
        const std::uint64_t bound = (kMaxCodePoint + 1 - n) * length;
        const std::uint64_t old_i = i;
        std::uint64_t w = 1;
        for (std::uint64_t k = kBase;; k += kBase) {
            if (in == encoded.size()) return false;
            const std::uint64_t digit = decode_digit(code_point_of(encoded[in++]));
            if (digit == kBase) return false;
            if (digit > 0 && (w >= bound || digit > (bound - 1 - i) / w)) return false;
            i += digit * w;
            const std::uint64_t t = threshold<std::uint64_t>(k, bias);
            if (digit < t) break;
            // Past the bound w only matters if another nonzero digit follows, which fails.
            w = w >= bound ? bound : w * (kBase - t);
        }
        bias = adapt<std::uint64_t>(i - old_i, length, old_i == 0);
        n += static_cast<char32_t>(i / length);
        i %= length;
        if (is_surrogate(n)) return false;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(start + i), n);
        ++i;
    }
    return true;
}

}  // namespace

bool punycode_decode(std::string_view encoded, std::u32string& out) { return decode(encoded, out); }

bool punycode_decode(std::u32string_view encoded, std::u32string& out) {
    return decode(encoded, out);
}

}  // namespace quillet::unicode
