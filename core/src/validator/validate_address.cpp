#include "validator/validate_address.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "bytes.h"
#include "domain/ascii_name.h"
#include "domain/domain_form.h"
#include "rules/character_sets.h"
#include "rules/limits.h"
#include "validator/normalize.h"
#include "validator/text.h"

namespace quillet {

namespace {

constexpr std::string_view kIpv6LiteralStart = "[IPv6:";

// How the character pass treats each byte of a local part.
enum LocalByte : std::uint8_t {
    kAccepted,  // letters, digits and the nineteen punctuation characters
    kDot,       // subject to the dot rules
    kNonAscii,  // judged by allow_smtputf8 here, by the forbidden code points afterwards
    kRefused,   // every other ASCII byte
};

constexpr std::array<std::uint8_t, 256> make_local_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint8_t classes = kByteClass[b];
        table[b] = (classes & kLocalByte) != 0  ? kAccepted
                   : (classes & kDotByte) != 0  ? kDot
                   : (classes & kHighByte) != 0 ? kNonAscii
                                                : kRefused;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kLocalTable = make_local_table();

static_assert(kLocalTable['~'] == kAccepted && kLocalTable['"'] == kRefused &&
              kLocalTable['@'] == kRefused && kLocalTable[0x7F] == kRefused);

// What a successful character pass learnt on the way.
struct LocalScan {
    std::optional<ValidationErrorKind> kind;
    bool non_ascii = false;  // some byte is 0x80 or above: the part is not all ASCII
};

// The character pass: one left-to-right walk, so whichever of ".." and a refused character
// comes first decides. Non-ASCII bytes are judged only by the flag here; the forbidden code
// points are looked for afterwards.
LocalScan check_local_characters(std::string_view local, bool allow_smtputf8) noexcept {
    LocalScan scan;
    bool after_dot = false;
    for (const char c : local) {
        switch (kLocalTable[static_cast<unsigned char>(c)]) {
            case kAccepted:
                after_dot = false;
                break;
            case kDot:
                if (after_dot) return {ValidationErrorKind::ConsecutiveDots};
                after_dot = true;
                break;
            case kNonAscii:
                if (!allow_smtputf8) return {ValidationErrorKind::InvalidCharacter};
                scan.non_ascii = true;
                after_dot = false;
                break;
            default:
                return {ValidationErrorKind::InvalidCharacter};
        }
    }
    return scan;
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

// The domain as it appears in `normalized`, written to `out`: ASCII letters lower-cased,
// except the tag of an IPv6 literal, whose exact case is what makes it a literal at all.
void put_normalized_domain(char* out, std::string_view ascii_domain) noexcept {
    if (ascii_domain.starts_with(kIpv6LiteralStart)) {
        out = put(out, kIpv6LiteralStart);
        ascii_domain.remove_prefix(kIpv6LiteralStart.size());
    }
    copy_ascii_lower(out, ascii_domain);
}

// Writes a record's texts to its buffer `out`: original, the normalized address, then the
// ASCII domain.
void write_record_texts(char* out, std::string_view trimmed, std::string_view local,
                        std::string_view normalized_local, std::string_view domain,
                        const DomainForm& form, bool smtputf8) noexcept {
    using Source = DomainForm::Source;
    const std::size_t ascii_size = form.size(domain);
    out = put(out, trimmed);
    if (!smtputf8) {  // an ASCII local part is its own normalized form
        out = put(out, trimmed.substr(0, local.size() + 1));  // the local part and its '@'
    } else {
        out = put(out, normalized_local);
        *out++ = '@';
    }
    char* const ascii_out = out + ascii_size;
    switch (form.source) {
        case Source::LowerCaseName:
            put(out, domain);
            put(ascii_out, domain);
            break;
        case Source::MixedCaseName:
            copy_ascii_lower(out, domain);
            std::memcpy(ascii_out, out, ascii_size);
            break;
        case Source::Literal:
            put_normalized_domain(out, domain);
            put(ascii_out, domain);
            break;
        case Source::Converted:
            put_normalized_domain(out, form.converted);
            put(ascii_out, form.converted);
            break;
    }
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
    if (local.size() > kMaxLocalPartSize) return ValidationErrorKind::LocalTooLong;
    if (local.front() == '.') return ValidationErrorKind::LeadingDot;
    if (local.back() == '.') return ValidationErrorKind::TrailingDot;
    const LocalScan scan = check_local_characters(local, allow_smtputf8);
    if (scan.kind) return *scan.kind;

    // An ASCII local part is its own normal form; only a non-ASCII one is normalized.
    std::string nfc;
    std::string_view normalized_local = local;
    if (scan.non_ascii) {
        if (has_forbidden_code_point(local)) return ValidationErrorKind::InvalidCharacter;
        nfc = to_nfc(local);
        // NFC can turn an accepted character into a refused ASCII one (U+037E GREEK QUESTION
        // MARK becomes ';'); the normalized address must pass the rules it came through.
        if (check_local_characters(nfc, true).kind) return ValidationErrorKind::InvalidCharacter;
        // NFC can also lengthen it: U+0958 (3 bytes) becomes two characters of 3 bytes each.
        if (nfc.size() > kMaxLocalPartSize) return ValidationErrorKind::LocalTooLong;
        normalized_local = nfc;
    }

    const Outcome<DomainForm> resolved = resolve_domain(domain);
    if (const auto* kind = std::get_if<ValidationErrorKind>(&resolved)) return *kind;
    const DomainForm& form = std::get<DomainForm>(resolved);

    // The record is built inside the returned object and written in place, never moved: the
    // lambda's one return of its one named result is elided, where the early returns above
    // would make the compiler move a named result out.
    return [&] {
        const std::size_t ascii_size = form.size(domain);
        Outcome<ValidatedAddress> result(std::in_place_type<ValidatedAddress>);
        char* const buffer = std::get<ValidatedAddress>(result).make_room(
            {local.size(), domain.size(), normalized_local.size() + 1 + ascii_size, ascii_size},
            scan.non_ascii);
        write_record_texts(buffer, trimmed, local, normalized_local, domain, form,
                           scan.non_ascii);
        return result;
    }();
}

}  // namespace quillet
