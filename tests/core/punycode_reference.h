// Punycode encoding written as plainly as RFC 3492 reads, for the tests and the fuzzer to
// compare the core's encoders with, and what the size bound takes of a label.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::reference {

// RFC 3492's encoding procedure as its pseudocode reads: a scan of the label for every code
// point value from the smallest non-basic one up, with plain 64-bit arithmetic.
inline std::string rfc3492_encode(std::u32string_view label) {
    constexpr std::uint64_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    const auto adapt = [](std::uint64_t delta, std::uint64_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        std::uint64_t k = 0;
        while (delta > ((base - tmin) * tmax) / 2) {
            delta /= base - tmin;
            k += base;
        }
        return k + (base - tmin + 1) * delta / (delta + skew);
    };
    const auto digit = [](std::uint64_t d) {
        return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26);
    };
    std::string out;
    std::uint64_t basic = 0;
    for (const char32_t c : label) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++basic;
        }
    }
    if (basic > 0) out += '-';
    std::uint64_t n = 0x80, delta = 0, bias = 72, handled = basic;
    while (handled < label.size()) {
        std::uint64_t m = UINT64_MAX;
        for (const char32_t c : label) {
            if (c >= n && c < m) m = c;
        }
        delta += (m - n) * (handled + 1);
        n = m;
        for (const char32_t c : label) {
            if (c < n) ++delta;
            if (c != n) continue;
            std::uint64_t q = delta;
            for (std::uint64_t k = base;; k += base) {
                const std::uint64_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
                if (q < t) break;
                out += digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

// What the size bound takes of a label: its basic code points, and the range of the others.
struct LabelShape {
    std::size_t basic = 0;
    char32_t smallest = U'\U0010FFFF';
    char32_t largest = 0;
};

inline LabelShape shape_of(std::u32string_view label) {
    LabelShape shape;
    for (const char32_t code_point : label) {
        if (code_point < 0x80) {
            ++shape.basic;
        } else {
            shape.smallest = std::min(shape.smallest, code_point);
            shape.largest = std::max(shape.largest, code_point);
        }
    }
    return shape;
}

}  // namespace quillet::reference
