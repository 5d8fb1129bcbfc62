// The UTF-8 form of UCS-2 code units (the storage of a str whose characters all lie below
// U+10000 and not all below U+0100), by the active kernel's writer: eight units per step in
// the AVX2 kernel, the portable loop of unicode/utf8_encoder.h in the others.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/kernel_table.h"
#include "unicode/utf8_encoder.h"

namespace quillet {

// unicode::write_utf8 of UCS-2 units: the same bytes, null for a lone surrogate, and the same
// room: 3 * length bytes, or the form's size and unicode::kUtf8Overrun bytes more.
inline char* write_ucs2_as_utf8(const std::uint16_t* units, std::size_t length,
                                char* out) noexcept {
    return active_kernel().write_ucs2_as_utf8(units, length, out);
}

#if QUILLET_X86_KERNELS
// The AVX2 kernel's writer, eight units a step (four, with SSE4.1, below eight units).
char* write_ucs2_as_utf8_avx2(const std::uint16_t* units, std::size_t length, char* out) noexcept;
#endif

// unicode::write_utf8 of the units of any width, by the fastest writer for the width.
template <class Unit>
char* write_units_as_utf8(const Unit* units, std::size_t length, char* out) noexcept {
    if constexpr (sizeof(Unit) == 2) {
        return write_ucs2_as_utf8(units, length, out);
    } else {
        return unicode::write_utf8(units, length, out);
    }
}

}  // namespace quillet
