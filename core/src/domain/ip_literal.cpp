#include "domain/ip_literal.h"

#include <cstddef>

#include "rules/character_sets.h"

namespace quillet {

namespace {

bool is_hex_digit(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_octet(std::string_view text) noexcept {
    if (text.empty() || text.size() > 3) return false;
    if (text.size() > 1 && text.front() == '0') return false;
    unsigned value = 0;
    for (char c : text) {
        if (!is_digit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 255;
}

bool is_group(std::string_view text) noexcept {
    if (text.empty() || text.size() > 4) return false;
    for (char c : text) {
        if (!is_hex_digit(c)) return false;
    }
    return true;
}

// Counts the 16-bit groups written in `part`, a run of ':'-separated elements with no
// "::" inside. A dotted quad counts as two groups and is allowed only as the last element
// of the last run. Returns -1 when the run does not parse; an empty run has no groups.
int count_groups(std::string_view part, bool quad_allowed) noexcept {
    if (part.empty()) return 0;
    int groups = 0;
    while (true) {
        const std::size_t colon = part.find(':');
        const std::string_view element = part.substr(0, colon);
        if (colon == std::string_view::npos) {
            if (element.find('.') != std::string_view::npos) {
                return quad_allowed && is_ipv4_address(element) ? groups + 2 : -1;
            }
            return is_group(element) ? groups + 1 : -1;
        }
        if (!is_group(element)) return -1;
        ++groups;
        part.remove_prefix(colon + 1);
    }
}

}  // namespace

bool is_ipv4_address(std::string_view text) noexcept {
    for (int number = 0; number < 3; ++number) {
        const std::size_t dot = text.find('.');
        if (dot == std::string_view::npos || !is_octet(text.substr(0, dot))) return false;
        text.remove_prefix(dot + 1);
    }
    return is_octet(text);
}

bool is_ipv6_address(std::string_view text) noexcept {
    constexpr int kGroups = 8;
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) return count_groups(text, true) == kGroups;
    // A second "::", overlapping the first in ":::", is never allowed.
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    const int before = count_groups(text.substr(0, gap), false);
    const int after = count_groups(text.substr(gap + 2), true);
    // "::" stands for at least one group, so at most seven may be written around it.
    return before >= 0 && after >= 0 && before + after <= kGroups - 1;
}

}  // namespace quillet
