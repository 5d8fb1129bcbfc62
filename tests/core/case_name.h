// Names for the rows of parameterised tables, made from a text of each case (its description,
// as a rule), so that a failing row says which case it is
// ("Grammar/Ipv6Table.Accepts/eight_groups") instead of printing its bytes. ASCII letters and
// digits stay, a space becomes '_', every other byte '_' and its two hex digits (code points
// are first written as UTF-8); an empty text is "_". GoogleTest refuses two rows of one
// table with the same name when the suite starts, so a clash cannot pass unnoticed.
//
//   INSTANTIATE_TEST_SUITE_P(Grammar, Ipv4Table, testing::Values(...),
//                            quillet::testing_support::named_by<&LiteralCase::why>);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "simd/kernel_table.h"

namespace quillet::testing_support {

inline void append_case_byte(std::string& name, unsigned char b) {
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (alnum || b == ' ') {
        name += b == ' ' ? '_' : static_cast<char>(b);
        return;
    }
    constexpr std::string_view kHex = "0123456789ABCDEF";
    name += '_';
    name += kHex[b >> 4];
    name += kHex[b & 0xF];
}

inline std::string case_name(std::string_view text) {
    if (text.empty()) return "_";
    std::string name;
    for (const char c : text) append_case_byte(name, static_cast<unsigned char>(c));
    return name;
}

// Code points, surrogates included, in the UTF-8 pattern of their value.
inline std::string case_name(std::u32string_view text) {
    if (text.empty()) return "_";
    std::string name;
    for (const char32_t c : text) {
        const auto cp = static_cast<std::uint32_t>(c);
        if (cp < 0x80) {
            append_case_byte(name, static_cast<unsigned char>(cp));
        } else if (cp < 0x800) {
            append_case_byte(name, static_cast<unsigned char>(0xC0 | (cp >> 6)));
            append_case_byte(name, static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            append_case_byte(name, static_cast<unsigned char>(0xE0 | (cp >> 12)));
            append_case_byte(name, static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            append_case_byte(name, static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else {
            append_case_byte(name, static_cast<unsigned char>(0xF0 | (cp >> 18)));
            append_case_byte(name, static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
            append_case_byte(name, static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            append_case_byte(name, static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        }
    }
    return name;
}

template <class Member>
struct RowOf;
template <class Row, class Field>
struct RowOf<Field Row::*> {
    using type = Row;
};

// The name generator of a table whose rows are named by their member `Text`.
template <auto Text>
std::string named_by(const ::testing::TestParamInfo<typename RowOf<decltype(Text)>::type>& info) {
    return case_name(info.param.*Text);
}

// The same for a table run on every kernel (each_kernel.h): the kernel's name, then the
// case's, so that "/avx2" still picks one kernel's rows.
template <auto Text>
std::string kernel_and_named_by(
    const ::testing::TestParamInfo<std::tuple<const Kernel*, typename RowOf<decltype(Text)>::type>>&
        info) {
    return std::string(std::get<0>(info.param)->name) + "_" +
           case_name(std::get<1>(info.param).*Text);
}

}  // namespace quillet::testing_support
