#include "validator/validate_address.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "domain/validate_domain.h"
#include "validator/normalize.h"
#include "validator/text.h"

namespace quillet {

namespace {

constexpr std::size_t kMaxLocalSize = 64;
constexpr std::string_view kIpv6LiteralStart = "[IPv6:";

// Letters, digits and the nineteen punctuation characters an unquoted local part may hold.
// The dot is handled by the dot rules and is not in this set.
constexpr bool is_local_ascii(unsigned char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '/': case '=': case '?': case '^': case '_': case '`': case '{':
        case '|': case '}': case '~':
            return true;
        default:
            return false;
    }
}

// The character pass: one left-to-right walk, so whichever of ".." and a refused character
// comes first decides. Non-ASCII bytes are judged only by the flag here; the forbidden code
// points are looked for afterwards.
std::optional<ValidationErrorKind> check_local_characters(std::string_view local,
                                                          bool allow_smtputf8) noexcept {
    for (std::size_t i = 0; i < local.size(); ++i) {
        const auto c = static_cast<unsigned char>(local[i]);
        if (c == '.') {
            if (i > 0 && local[i - 1] == '.') return ValidationErrorKind::ConsecutiveDots;
        } else if (c >= 0x80) {
            if (!allow_smtputf8) return ValidationErrorKind::InvalidCharacter;
        } else if (!is_local_ascii(c)) {
            return ValidationErrorKind::InvalidCharacter;
        }
    }
    return std::nullopt;
}

// Code points that cannot be seen or are control characters, so an address holding them
// looks the same as one without: the C1 controls, the zero width space and joiners, and
// the byte order mark. Matching their UTF-8 forms needs no decoding, since in valid UTF-8
// these lead bytes always start a character.
bool has_forbidden_code_point(std::string_view local) noexcept {
    for (std::size_t i = 0; i < local.size(); ++i) {
        const auto c = static_cast<unsigned char>(local[i]);
        if (c == 0xC2 && i + 1 < local.size()) {
            const auto next = static_cast<unsigned char>(local[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;  // U+0080..U+009F
        } else if (c == 0xE2 && i + 2 < local.size() && local[i + 1] == '\x80') {
            const auto last = static_cast<unsigned char>(local[i + 2]);
            if (last >= 0x8B && last <= 0x8D) return true;  // U+200B..U+200D
        } else if (c == 0xEF && i + 2 < local.size() && local[i + 1] == '\xBB' &&
                   local[i + 2] == '\xBF') {
            return true;  // U+FEFF
        }
    }
    return false;
}

bool has_ascii_upper(std::string_view text) noexcept {
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') return true;
    }
    return false;
}

// The domain as it appears in `normalized`: ASCII letters lower-cased, except the tag of an
// IPv6 literal, whose exact case is what makes it a literal at all.
void append_lowered_domain(std::string& out, std::string_view ascii_domain) {
    std::string_view rest = ascii_domain;
    if (rest.starts_with(kIpv6LiteralStart)) {
        out.append(kIpv6LiteralStart);
        rest.remove_prefix(kIpv6LiteralStart.size());
    }
    if (!has_ascii_upper(rest)) {
        out.append(rest);
        return;
    }
    for (char c : rest) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

Outcome<ValidatedAddress> validate_address(std::string_view address, bool allow_smtputf8) {
    const std::string_view trimmed = trim_whitespace(address);
    if (trimmed.empty()) return ValidationErrorKind::Empty;

    const std::size_t at = trimmed.find('@');
    if (at == std::string_view::npos) return ValidationErrorKind::MissingAt;
    if (trimmed.find('@', at + 1) != std::string_view::npos) return ValidationErrorKind::TooManyAt;
    const std::string_view local = trimmed.substr(0, at);
    const std::string_view domain = trimmed.substr(at + 1);

    if (local.empty()) return ValidationErrorKind::Empty;
    if (local.size() > kMaxLocalSize) return ValidationErrorKind::LocalTooLong;
    if (local.front() == '.') return ValidationErrorKind::LeadingDot;
    if (local.back() == '.') return ValidationErrorKind::TrailingDot;
    if (const auto kind = check_local_characters(local, allow_smtputf8)) return *kind;

    const bool ascii_local = is_all_ascii(local);
    std::string normalized;
    if (ascii_local) {
        normalized.assign(local);
    } else {
        if (has_forbidden_code_point(local)) return ValidationErrorKind::InvalidCharacter;
        normalized = to_nfc(local);
        // NFC can turn an accepted character into a refused ASCII one (U+037E GREEK QUESTION
        // MARK becomes ';'); the normalized address must pass the rules it came through.
        if (check_local_characters(normalized, true)) return ValidationErrorKind::InvalidCharacter;
    }

    Outcome<std::string> checked = validate_domain(domain);
    if (const auto* kind = std::get_if<ValidationErrorKind>(&checked)) return *kind;
    const std::string& ascii_domain = std::get<std::string>(checked);

    normalized.reserve(normalized.size() + 1 + ascii_domain.size());
    normalized += '@';
    append_lowered_domain(normalized, ascii_domain);
    return ValidatedAddress(local, domain, normalized, ascii_domain, !ascii_local);
}

}  // namespace quillet
