// Helpers shared by the fuzz targets: a loud invariant check, a strict UTF-8 test and a run
// over every byte-scanning kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "simd/kernel.h"

namespace quillet_fuzz {

// An invariant that does not hold is a finding: print what broke and abort, so libFuzzer
// saves the input as a crash file.
[[noreturn]] inline void fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: invariant violated: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::quillet_fuzz::fail(__FILE__, __LINE__, #condition))

// Well-formed UTF-8 as CPython produces it from a str: shortest forms only, no surrogate
// code points, nothing above U+10FFFF. The module layer only ever hands the core such
// text, so targets whose operations require it drop every other input.
inline bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Runs `checks` once with each kernel the processor supports as the active one, so every
// invariant is held by every kernel.
template <class Checks>
void for_each_kernel(Checks&& checks) {
    for (const quillet::Kernel* kernel : quillet::supported_kernels()) {
        quillet::use_kernel(*kernel);
        checks();
    }
    quillet::use_kernel(*quillet::supported_kernels().front());
}

inline bool all_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

inline std::size_t count_byte(std::string_view text, char wanted) {
    std::size_t count = 0;
    for (const char c : text) count += (c == wanted);
    return count;
}

}  // namespace quillet_fuzz
