// Byte-at-a-time forms of the checks, written as plainly as their rules read. The fast forms
// in the core must give the same answer for every input; the tests and fuzzers compare them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "domain/validate_domain.h"
#include "validator/trim_whitespace.h"

namespace quillet::reference {

inline bool in_local_set(unsigned char b) {
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    return alnum || std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(b)) !=
                        std::string_view::npos;
}

inline bool in_label_set(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-';
}

// The scans, one byte at a time.
inline bool ascii_prescan(std::string_view text) {
    const std::size_t whole_word_end = text.size() - text.size() % 8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) return false;
        if (i >= whole_word_end && b < 0x20) return false;
    }
    return true;
}

inline std::size_t count_at_signs(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '@' ? 1 : 0;
    return n;
}

inline std::optional<std::size_t> find_at_sign(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@') return i;
    }
    return std::nullopt;
}

inline bool contains_dot(std::string_view text) {
    for (const char c : text) {
        if (c == '.') return true;
    }
    return false;
}

inline bool long_ascii_check(std::string_view text) {
    if (count_at_signs(text) != 1) return false;
    const std::size_t p = *find_at_sign(text);
    return p != 0 && p != text.size() - 1 && contains_dot(text.substr(p + 1));
}

// The six-state machine, one byte at a time.
inline bool ultra_check(std::string_view text) {
    enum class State { Start, Local, LocalDot, AfterAt, Label, LabelDot };
    if (text.size() < 3 || text.size() > 254) return false;
    State state = State::Start;
    std::size_t domain_dots = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (state) {
            case State::Start:
            case State::LocalDot:
                if (b == '.' || b == '@') return false;
                state = State::Local;
                break;
            case State::Local:
                if (b == '.') {
                    state = State::LocalDot;
                } else if (b == '@') {
                    state = State::AfterAt;
                } else if (!in_local_set(b)) {
                    return false;
                }
                break;
            case State::AfterAt:
            case State::LabelDot:
                if (b == '-' || b == '.' || b == '@') return false;
                state = State::Label;
                break;
            case State::Label:
                if (b == '.') {
                    state = State::LabelDot;
                    ++domain_dots;
                } else if (!in_label_set(b)) {
                    return false;
                }
                break;
        }
    }
    return state == State::Label && domain_dots >= 1;
}

// The structural pass: one scan for the '@', then the pre-checks of a non-ASCII text.
inline std::optional<bool> fast_check(std::string_view text) {
    const std::size_t n = text.size();
    if (n < 3 || n > 254) return false;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '@') {
            if (at) return false;
            at = i;
        } else if (b >= 0x80) {
            const std::size_t first = text.find('@');
            if (first == std::string_view::npos) return false;
            if (text.find('@', first + 1) != std::string_view::npos) return false;
            const std::string_view domain = text.substr(first + 1);
            if (first < 1 || first > 64) return false;
            if (domain.size() < 3 || domain.size() > 253) return false;
            if (domain.find('.') == std::string_view::npos) return false;
            return std::nullopt;
        }
    }
    if (!at || *at == 0 || *at == n - 1) return false;
    return text.substr(*at + 1).find('.') != std::string_view::npos;
}

// Tiers 1 and 2 exactly as they read: the long plain-ASCII verdict for texts of 32 bytes or
// more that pass the prescan, else the structural pass.
inline std::optional<bool> fast_tiers(std::string_view text) {
    if (text.size() >= 32 && ascii_prescan(text)) return long_ascii_check(text);
    return fast_check(text);
}

// Tier 3 step by step, as its rules read: the trim, exactly one '@', the local part's size,
// edges and bytes, the domain's size, a dot, not digits and dots alone, then the label rules
// of an ASCII domain or the domain check of a non-ASCII one.
inline bool unicode_check(std::string_view text, bool allow_smtputf8) {
    const std::string_view trimmed = quillet::trim_whitespace(text);
    const std::size_t at = trimmed.find('@');
    if (at == std::string_view::npos || trimmed.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view local = trimmed.substr(0, at);
    const std::string_view domain = trimmed.substr(at + 1);
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') {
        return false;
    }
    if (local.find("..") != std::string_view::npos) return false;
    for (const char c : local) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 ? !allow_smtputf8 : b != '.' && !in_local_set(b)) {
            return false;
        }
    }
    if (domain.empty() || domain.size() > 253 || domain.find('.') == std::string_view::npos) {
        return false;
    }
    if (domain.find_first_not_of("0123456789.") == std::string_view::npos) return false;
    const bool ascii_domain = std::all_of(
        domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii_domain) {
        return std::holds_alternative<std::string>(quillet::validate_domain(domain));
    }
    for (std::size_t start = 0;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label =
            domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            if (!in_label_set(static_cast<unsigned char>(c))) return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// The three tiers exactly as they read: the long plain-ASCII verdict for texts of 32 bytes or
// more that pass the prescan, then the structural pass, then the Unicode tier.
template <class Prescan, class LongCheck, class UnicodeCheck>
bool fast_is_valid(std::string_view text, bool allow_smtputf8, Prescan prescan,
                   LongCheck long_check, UnicodeCheck unicode) {
    if (text.size() >= 32 && prescan(text)) return long_check(text);
    if (const std::optional<bool> verdict = fast_check(text)) return *verdict;
    return unicode(text, allow_smtputf8);
}

}  // namespace quillet::reference
