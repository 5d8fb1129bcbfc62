// The code-unit forms of a text in which a Python str may store it: one unit per code point,
// of one, two or four bytes, for every width its largest code point fits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "unicode/utf8.h"

namespace quillet::testing_support {

struct CodeUnitForms {
    std::optional<std::vector<std::uint8_t>> latin1;
    std::optional<std::vector<std::uint16_t>> ucs2;
    std::vector<std::uint32_t> ucs4;
};

template <class Unit>
std::vector<Unit> narrowed(const std::u32string& code_points) {
    return std::vector<Unit>(code_points.begin(), code_points.end());
}

// Nothing for a text that is not well-formed UTF-8, which no str holds.
inline std::optional<CodeUnitForms> code_unit_forms(std::string_view text) {
    std::u32string code_points;
    if (!quillet::unicode::decode_utf8(text, code_points)) return std::nullopt;
    char32_t largest = 0;
    for (const char32_t c : code_points) largest = std::max(largest, c);
    CodeUnitForms forms{std::nullopt, std::nullopt, narrowed<std::uint32_t>(code_points)};
    if (largest <= 0xFF) forms.latin1 = narrowed<std::uint8_t>(code_points);
    if (largest <= 0xFFFF) forms.ucs2 = narrowed<std::uint16_t>(code_points);
    return forms;
}

// Calls `check(units, width)` with each form the text has, `width` naming it.
template <class Check>
void for_each_form(const CodeUnitForms& forms, Check&& check) {
    if (forms.latin1) check(std::span<const std::uint8_t>(*forms.latin1), "Latin-1");
    if (forms.ucs2) check(std::span<const std::uint16_t>(*forms.ucs2), "UCS-2");
    check(std::span<const std::uint32_t>(forms.ucs4), "UCS-4");
}

}  // namespace quillet::testing_support
