#include "validator/validate_address.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "bytes.h"
#include "domain/ascii_name.h"
#include "domain/domain_form.h"
#include "domain/label_rules_by_mask.h"
#include "rules/limits.h"
#include "simd/kernel_table.h"
#include "simd/ucs2_utf8_encoder.h"
#include "unicode/str_units.h"
#include "unicode/utf8_encoder.h"
#include "validator/address_routes.h"
#include "validator/local_characters.h"
#include "validator/local_part_rules_by_mask.h"
#include "validator/normalize.h"
#include "validator/record_writer.h"
#include "validator/trim_whitespace.h"
#include "validator/validate_in_place.h"

namespace quillet {

namespace {

// The check that settles a typical address at once: at most kMaskWidth bytes of plain ASCII,
// a local part of accepted characters with single inner dots, and a domain name of two
// labels or more made of letters, digits and inner hyphens, ending in a letter, which IDNA
// would only lower-case. Every byte is classified in a few vector steps and the rules of
// either part are the mask forms beside their statements. Anything else, every rejection
// included, is left to the general rules, which then decide from the start; so the check
// needs to be right only about what it accepts. Returns the offset of the '@', or 0.
std::size_t plain_address_at(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n < kMinAddressSize || n > kMaskWidth) return 0;
    const ChunkBits c = active_kernel().classify_short_text(text);
    if (c.at == 0 || (c.at & (c.at - 1)) != 0) return 0;  // not exactly one '@'
    const auto at = static_cast<std::size_t>(std::countr_zero(c.at));
    // Within kMaskWidth bytes, the local part is within its limit, and so is every label.
    if (at + 1 == n || !local_part_passes_by_mask(c, 0, at, false)) return 0;
    return name_passes_at_a_glance(c, text, at + 1, n, false) ? at : 0;
}

// The eight ASCII bytes of `word` with A to Z turned into a to z, all at once.
std::uint64_t lower_ascii_word(std::uint64_t word) noexcept {
    return word | (ascii_upper_bits(word) >> 2);
}

// Writes `text` (at least 8 bytes) to each of `outs`, a word at a time, with `transform`
// applied to each word. Inline word moves: measured on typical addresses, two calls to the
// library's copy took longer than the whole check before them.
template <class Transform, class... Out>
void copy_words(std::string_view text, Transform transform, Out*... outs) noexcept {
    const auto copy_word = [&](std::size_t i) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        word = transform(word);
        (std::memcpy(outs + i, &word, sizeof word), ...);
    };
    // Whole words, then the last eight bytes again, overlapping: every read stays inside.
    for (std::size_t i = 0; i + 8 < text.size(); i += 8) copy_word(i);
    copy_word(text.size() - 8);
}

// Writes `text` to `out`.
void copy_short(char* out, std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n >= 8) {
        copy_words(
            text, [](std::uint64_t word) { return word; }, out);
    } else if (n >= 4) {  // the first four bytes and the last four, overlapping
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, text.data(), sizeof head);
        std::memcpy(&tail, text.data() + n - 4, sizeof tail);
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + n - 4, &tail, sizeof tail);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
    }
}

// Writes the plain-ASCII `text` with A to Z turned into a to z to both `first` and `second`.
void copy_lower_twice(char* first, char* second, std::string_view text) noexcept {
    if (text.size() < 8) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char b = byte_at(text, i);
            first[i] = second[i] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
        }
        return;
    }
    copy_words(text, lower_ascii_word, first, second);
}

// The record of an address that plain_address_at accepted, with its '@' at `at`.
ValidatedAddress* write_plain_record(std::string_view address, std::size_t at,
                                     RecordStorage storage) {
    const std::string_view domain = address.substr(at + 1);
    char* out = nullptr;
    ValidatedAddress* record = RecordWriter::start(
        storage, {at, domain.size(), address.size(), domain.size()}, false, out);
    if (record == nullptr) return nullptr;
    copy_short(out, address);
    out += address.size();
    copy_short(out, address.substr(0, at + 1));  // the local part and its '@'
    out += at + 1;
    copy_lower_twice(out, out + domain.size(), domain);
    return record;
}

// The code points of UTF-8 `text`: the bytes that begin one.
std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) count += (byte_at(text, i) & 0xC0) != 0x80;
    return count;
}

// The code units of an address, when the caller gave them (null otherwise), and how many of
// its code points the trim cut from each end.
struct TrimmedUnits {
    const unicode::CodeUnitText* units;
    std::size_t cut_before = 0;
    std::size_t cut_after = 0;

    // Those of the part from the `first`-th code point of the trimmed text to its end; none
    // when the caller gave none.
    std::optional<unicode::CodeUnitText> from(std::size_t first) const noexcept {
        if (units == nullptr) return std::nullopt;
        return std::visit(
            [&](const auto& all) -> std::optional<unicode::CodeUnitText> {
                const std::size_t begin = cut_before + first;
                if (cut_after > all.size() || begin > all.size() - cut_after) {
                    return std::nullopt;  // not the units of this text
                }
                return all.subspan(begin, all.size() - cut_after - begin);
            },
            *units);
    }
};

// Every rule in order on an address already trimmed.
Outcome<ValidatedAddress*> validate_by_general_rules(std::string_view trimmed, bool allow_smtputf8,
                                                     RecordStorage storage,
                                                     const TrimmedUnits& units) {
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
    // The local part's code points are the first of the trimmed text.
    const std::optional<unicode::CodeUnitText> local_units = units.from(0);
    const LocalScan scan = local_units ? check_local_characters(local, *local_units, allow_smtputf8)
                                       : check_local_characters(local, allow_smtputf8);
    if (scan.kind) return *scan.kind;

    // A local part in NFC already, ASCII included, is written to the record as it stands,
    // with no copy and nothing to check again.
    std::string nfc;
    std::string_view normalized_local = local;
    if (!scan.nfc) {
        nfc = to_nfc(local);
        // NFC can turn an accepted character into a refused ASCII one (U+037E GREEK QUESTION
        // MARK becomes ';'); the normalized address must pass the rules it came through.
        if (check_local_characters(nfc, true).kind) return ValidationErrorKind::InvalidCharacter;
        // NFC can also lengthen it: U+0958 (3 bytes) becomes two characters of 3 bytes each.
        if (nfc.size() > kMaxLocalPartSize) return ValidationErrorKind::LocalTooLong;
        normalized_local = nfc;
    }

    DomainForm form;
    // The domain follows the local part's code points and the '@'.
    const std::size_t domain_start = local.size() - scan.continuation_bytes + 1;
    const std::optional<unicode::CodeUnitText> domain_units = units.from(domain_start);
    if (const std::optional<ValidationErrorKind> kind =
            resolve_domain(domain, form, domain_units ? &*domain_units : nullptr)) {
        return *kind;
    }

    const std::size_t ascii_size = form.size(domain);
    char* buffer = nullptr;
    ValidatedAddress* record = RecordWriter::start(
        storage,
        {local.size(), domain.size(), normalized_local.size() + 1 + ascii_size, ascii_size},
        scan.non_ascii, buffer);
    if (record != nullptr) {
        RecordWriter::write_normalized(put(buffer, trimmed), normalized_local, domain, form);
    }
    return record;
}

// The outcome of a record built in storage on the stack, the record moved out of it.
Outcome<ValidatedAddress> moved_out(const Outcome<ValidatedAddress*>& built) {
    if (const auto* kind = std::get_if<ValidationErrorKind>(&built)) return *kind;
    ValidatedAddress* record = std::get<ValidatedAddress*>(built);
    Outcome<ValidatedAddress> result(std::move(*record));
    record->~ValidatedAddress();
    return result;
}

std::optional<Outcome<ValidatedAddress>> moved_out(
    const std::optional<Outcome<ValidatedAddress*>>& built) {
    if (!built) return std::nullopt;
    return moved_out(*built);
}

// Runs `validate` with storage on the stack, then moves the record out.
template <class Validate>
auto returned_by_value(Validate&& validate) {
    alignas(ValidatedAddress) unsigned char room[sizeof(ValidatedAddress)];
    return moved_out(validate(RecordStorage{[](void* context) -> void* { return context; }, room}));
}

// The general rules on the UTF-8 form of `units`, the units of `text`, which it writes first;
// nothing when a unit is a lone surrogate. Any text within the address limit is written on
// the stack in one pass at the most bytes its units can take; a longer one, which trimming
// may still make an address, is measured first and written on the heap. Out of line, so
// that the room takes no space in the frame of the route in place.
template <class Unit>
[[gnu::noinline]] std::optional<Outcome<ValidatedAddress*>> validate_utf8_form_by_general_rules(
    std::span<const Unit> units, const unicode::CodeUnitText& text, bool allow_smtputf8,
    RecordStorage storage) {
    constexpr std::size_t kStackRoom = 4 * kMaxAddressSize;
    char stack_room[kStackRoom];
    std::unique_ptr<char[]> heap_room;
    char* out = stack_room;
    if (units.size() > kStackRoom / unicode::kMaxUtf8PerUnit<Unit>) {
        bool surrogate = false;
        const std::size_t size = unicode::utf8_size(units.data(), units.size(), surrogate);
        if (surrogate) return std::nullopt;
        heap_room = std::make_unique_for_overwrite<char[]>(size + unicode::kUtf8Overrun);
        out = heap_room.get();
    }
    const char* end = write_units_as_utf8(units.data(), units.size(), out);
    if (end == nullptr) return std::nullopt;
    return validate_address_by_general_rules(
        std::string_view(out, static_cast<std::size_t>(end - out)), allow_smtputf8, storage, &text);
}

}  // namespace

Outcome<ValidatedAddress*> validate_address(std::string_view address, bool allow_smtputf8,
                                            RecordStorage storage) {
    // An address the check accepts begins and ends with a visible character: its own trim.
    if (const std::size_t at = plain_address_at(address)) {
        return write_plain_record(address, at, storage);
    }
    return validate_address_by_general_rules(address, allow_smtputf8, storage);
}

Outcome<ValidatedAddress> validate_address(std::string_view address, bool allow_smtputf8) {
    return returned_by_value(
        [&](RecordStorage storage) { return validate_address(address, allow_smtputf8, storage); });
}

std::optional<Outcome<ValidatedAddress*>> validate_address(const unicode::CodeUnitText& units,
                                                           bool allow_smtputf8,
                                                           RecordStorage storage) {
    return std::visit(
        [&](const auto& all) {
            // One outcome, returned as it is (no copy): the route in place writes it straight in.
            std::optional<Outcome<ValidatedAddress*>> outcome =
                validate_in_place(all, allow_smtputf8, storage);
            if (!outcome) {
                outcome = validate_utf8_form_by_general_rules(all, units, allow_smtputf8, storage);
            }
            return outcome;
        },
        units);
}

std::optional<Outcome<ValidatedAddress>> validate_address(const unicode::CodeUnitText& units,
                                                          bool allow_smtputf8) {
    return returned_by_value(
        [&](RecordStorage storage) { return validate_address(units, allow_smtputf8, storage); });
}

Outcome<ValidatedAddress*> validate_address_by_general_rules(std::string_view address,
                                                             bool allow_smtputf8,
                                                             RecordStorage storage,
                                                             const unicode::CodeUnitText* units) {
    const std::string_view trimmed = trim_whitespace(address);
    const std::size_t cut_before = static_cast<std::size_t>(trimmed.data() - address.data());
    const TrimmedUnits trimmed_units{
        units, count_code_points(address.substr(0, cut_before)),
        count_code_points(address.substr(cut_before + trimmed.size()))};
    return validate_by_general_rules(trimmed, allow_smtputf8, storage, trimmed_units);
}

Outcome<ValidatedAddress> validate_address_by_general_rules(std::string_view address,
                                                            bool allow_smtputf8,
                                                            const unicode::CodeUnitText* units) {
    return returned_by_value([&](RecordStorage storage) {
        return validate_address_by_general_rules(address, allow_smtputf8, storage, units);
    });
}

}  // namespace quillet
