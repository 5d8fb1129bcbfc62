#include "lib/fast_is_valid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "domain/validate_domain.h"
#include "fastpath/fast_check.h"
#include "simd/scan.h"
#include "validator/text.h"

namespace quillet {
namespace {

constexpr std::size_t kMaxLocal = 64;
constexpr std::size_t kMaxDomain = 253;
constexpr std::size_t kMaxLabel = 63;

constexpr bool is_alnum(unsigned b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

constexpr bool is_digit(unsigned b) { return b >= '0' && b <= '9'; }

// 1 for the 82 bytes a local part may hold in the Unicode tier (letters, digits, '.' and 19
// symbols); every byte of 0x80 or above is 0 here and handled by allow_smtputf8 instead.
constexpr std::array<std::uint8_t, 256> make_local_char_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = is_alnum(b) ? 1 : 0;
    for (const unsigned char symbol : std::string_view("!#$%&'*+-./=?^_`{|}~")) {
        table[symbol] = 1;
    }
    return table;
}

// 1 for the 63 bytes of an ASCII domain label: letters, digits and '-'.
constexpr std::array<std::uint8_t, 256> make_label_char_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = is_alnum(b) ? 1 : 0;
    table['-'] = 1;
    return table;
}

constexpr std::array<std::uint8_t, 256> LocalCharTable = make_local_char_table();
constexpr std::array<std::uint8_t, 256> LabelCharTable = make_label_char_table();

static_assert(LocalCharTable['.'] == 1 && LocalCharTable['@'] == 0 && LocalCharTable[0x80] == 0);
static_assert(LabelCharTable['-'] == 1 && LabelCharTable['.'] == 0 && LabelCharTable['_'] == 0);

inline unsigned byte_of(char c) { return static_cast<unsigned char>(c); }

bool local_part_passes(std::string_view local, bool allow_smtputf8) {
    if (local.empty() || local.size() > kMaxLocal) return false;
    if (local.front() == '.' || local.back() == '.') return false;
    bool after_dot = false;
    for (const char c : local) {
        const unsigned b = byte_of(c);
        if (b == '.') {
            if (after_dot) return false;
            after_dot = true;
            continue;
        }
        after_dot = false;
        if (b >= 0x80) {
            if (!allow_smtputf8) return false;
        } else if (LocalCharTable[b] == 0) {
            return false;
        }
    }
    return true;
}

// A domain of digits and dots only would be read as a numeric address, never as a name.
bool is_digits_and_dots(std::string_view domain) {
    for (const char c : domain) {
        if (c != '.' && !is_digit(byte_of(c))) return false;
    }
    return true;
}

bool ascii_labels_pass(std::string_view domain) {
    while (true) {
        const std::size_t dot = domain.find('.');
        const std::string_view label = domain.substr(0, dot);
        if (label.empty() || label.size() > kMaxLabel) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (const char c : label) {
            if (LabelCharTable[byte_of(c)] == 0) return false;
        }
        if (dot == std::string_view::npos) return true;
        domain.remove_prefix(dot + 1);
    }
}

}  // namespace

// Tiers 1 and 2 are one call into the active kernel.
bool fast_is_valid(std::string_view text, bool allow_smtputf8) {
    if (const std::optional<bool> verdict = fast_tiers(text)) return *verdict;
    return unicode_check(text, allow_smtputf8);
}

bool unicode_check(std::string_view text, bool allow_smtputf8) {
    const std::string_view trimmed = trim_whitespace(text);
    if (trimmed.empty()) return false;

    const std::size_t at = trimmed.find('@');
    if (at == std::string_view::npos) return false;
    if (trimmed.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view local = trimmed.substr(0, at);
    const std::string_view domain = trimmed.substr(at + 1);

    if (!local_part_passes(local, allow_smtputf8)) return false;

    if (domain.empty() || domain.size() > kMaxDomain) return false;
    if (!contains_dot(domain)) return false;
    if (is_digits_and_dots(domain)) return false;

    if (is_all_ascii(domain)) return ascii_labels_pass(domain);
    // Only a non-ASCII domain needs IDNA; its ASCII form is of no use to a yes-or-no answer.
    return std::holds_alternative<std::string>(validate_domain(domain));
}

}  // namespace quillet
