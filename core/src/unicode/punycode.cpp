#include "unicode/punycode.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace quillet::unicode {

namespace {

// The parameters RFC 3492 fixes for IDNA.
constexpr std::uint64_t kBase = 36;
constexpr std::uint64_t kTMin = 1;
constexpr std::uint64_t kTMax = 26;
constexpr std::uint64_t kSkew = 38;
constexpr std::uint64_t kDamp = 700;
constexpr std::uint64_t kInitialBias = 72;
constexpr char32_t kInitialN = 0x80;
constexpr char kDelimiter = '-';
constexpr char32_t kMaxCodePoint = 0x10FFFF;

std::uint64_t adapt(std::uint64_t delta, std::uint64_t points, bool first_time) noexcept {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint64_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// The threshold of the digit at position k of a variable-length number.
std::uint64_t threshold(std::uint64_t k, std::uint64_t bias) noexcept {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

char encode_digit(std::uint64_t digit) noexcept {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// The value of a digit, or kBase for a character that is none.
std::uint64_t decode_digit(char c) noexcept {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint64_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint64_t>(c - 'A');
    if (c >= '0' && c <= '9') return static_cast<std::uint64_t>(c - '0') + 26;
    return kBase;
}

bool is_surrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

bool punycode_encode(std::u32string_view label, std::string& out) {
    std::uint64_t basic = 0;
    for (const char32_t c : label) {
        if (c < kInitialN) {
            out.push_back(static_cast<char>(c));
            ++basic;
        }
    }
    if (basic > 0) out.push_back(kDelimiter);

    constexpr std::uint64_t kMaxDelta = std::numeric_limits<std::uint64_t>::max();
    char32_t n = kInitialN;
    std::uint64_t delta = 0;
    std::uint64_t bias = kInitialBias;
    for (std::uint64_t handled = basic; handled < label.size();) {
        char32_t next = kMaxCodePoint + 1;
        for (const char32_t c : label) {
            if (c >= n && c < next) next = c;
        }
        if (next - n > (kMaxDelta - delta) / (handled + 1)) return false;
        delta += (next - n) * (handled + 1);
        n = next;
        for (const char32_t c : label) {
            if (c < n && ++delta == 0) return false;
            if (c != n) continue;
            std::uint64_t q = delta;
            for (std::uint64_t k = kBase;; k += kBase) {
                const std::uint64_t t = threshold(k, bias);
                if (q < t) break;
                out.push_back(encode_digit(t + (q - t) % (kBase - t)));
                q = (q - t) / (kBase - t);
            }
            out.push_back(encode_digit(q));
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return true;
}

bool punycode_decode(std::string_view encoded, std::u32string& out) {
    const std::size_t start = out.size();
    // Everything before the last delimiter is basic code points; the delimiter itself is
    // there only when some are.
    const std::size_t delimiter = encoded.rfind(kDelimiter);
    std::size_t in = 0;
    if (delimiter != std::string_view::npos && delimiter > 0) {
        for (; in < delimiter; ++in) {
            const auto c = static_cast<unsigned char>(encoded[in]);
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
            const std::uint64_t digit = decode_digit(encoded[in++]);
            if (digit == kBase) return false;
            if (digit > 0 && (w >= bound || digit > (bound - 1 - i) / w)) return false;
            i += digit * w;
            const std::uint64_t t = threshold(k, bias);
            if (digit < t) break;
            // Past the bound w only matters if another nonzero digit follows, which fails.
            w = w >= bound ? bound : w * (kBase - t);
        }
        bias = adapt(i - old_i, length, old_i == 0);
        n += static_cast<char32_t>(i / length);
        i %= length;
        if (is_surrogate(n)) return false;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(start + i), n);
        ++i;
    }
    return true;
}

}  // namespace quillet::unicode
