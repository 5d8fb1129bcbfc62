// Helpers shared by the fuzz targets: a loud invariant check, the strict UTF-8 test and a run
// over every byte-scanning kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "simd/kernel_table.h"
#include "unicode/utf8.h"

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

// Well-formed UTF-8 is what CPython produces from a str, so what the module layer hands the
// core from one; targets whose operations require it drop every other input.
using quillet::unicode::is_well_formed_utf8;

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
