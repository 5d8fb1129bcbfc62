#include "validator/validate_in_place.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "domain/ascii_name.h"
#include "domain/domain_form.h"
#include "domain/idna_name_rules.h"
#include "domain/label_rules_by_mask.h"
#include "rules/limits.h"
#include "simd/code_unit_pass.h"
#include "simd/kernel_table.h"
#include "simd/ucs2_utf8_encoder.h"
#include "unicode/utf8_encoder.h"
#include "unicode/white_space.h"
#include "validator/local_characters.h"
#include "validator/record_writer.h"

namespace quillet {

namespace {

// The first rule the domain name `domain`, from `at` + 1 to the end of the units of `shape`,
// breaks, as resolve_domain finds it; or nothing, with its form in `form`. A plain-ASCII
// name is judged on its narrowed bytes, which are then its text: at a glance on their
// `classes` when the address lies within them, by a full scan otherwise. Any other goes
// through IDNA from its units, as the general rules take it. `bytes` gets the size of its
// UTF-8 form.
template <class Unit>
std::optional<ValidationErrorKind> resolve_name(std::span<const Unit> domain,
                                                const UnitShape& shape, const ChunkBits& classes,
                                                std::size_t at, std::size_t& bytes,
                                                DomainForm& form) {
    const std::size_t end = at + 1 + domain.size();
    const bool plain_ascii = first_bit_from(shape.high, at + 1, end) == end;
    bytes = plain_ascii ? domain.size() : unicode::utf8_size(domain);
    if (bytes > kMaxDomainSize) return ValidationErrorKind::DomainTooLong;
    if (plain_ascii) {
        const std::string_view narrowed(shape.narrowed.data(), end);
        if (end <= kMaskWidth && name_passes_at_a_glance(classes, narrowed, at + 1, end, false)) {
            form.source = DomainForm::Source::MixedCaseName;  // lower-casing what may need it
            return std::nullopt;
        }
        const PlainNameCheck plain = check_plain_ascii_name(narrowed.substr(at + 1));
        switch (plain.verdict) {
            case PlainNameCheck::Verdict::Refused: return plain.kind;
            case PlainNameCheck::Verdict::Accepted:
                form.source = plain.has_upper ? DomainForm::Source::MixedCaseName
                                              : DomainForm::Source::LowerCaseName;
                return std::nullopt;
            case PlainNameCheck::Verdict::NotPlain: break;
        }
    }
    form.source = DomainForm::Source::Converted;
    return convert_and_check_name(domain, form.converted);
}

}  // namespace

template <class Unit>
std::optional<Outcome<ValidatedAddress*>> validate_in_place(std::span<const Unit> units,
                                                            bool allow_smtputf8,
                                                            RecordStorage storage) {
    const std::size_t n = units.size();
    if (n > kMaxAddressSize) return std::nullopt;
    UnitShape shape;
    measure_units(units, shape);
    if (shape.surrogate) return std::nullopt;
    const std::optional<std::size_t> at = lone_at_sign(shape.at, n);
    // An '@' at either end leaves a part empty; whitespace at either end would be trimmed.
    if (!at || *at == 0 || *at + 1 == n || unicode::is_white_space(units.front()) ||
        unicode::is_white_space(units.back())) {
        return std::nullopt;
    }
    const std::span<const Unit> local = units.first(*at);
    const std::span<const Unit> domain = units.subspan(*at + 1);

    if (local.size() > kMaxLocalPartSize || local.front() == '.' || local.back() == '.') {
        return std::nullopt;
    }
    // The classes of the whole address where it fits them: its local part always does.
    const ChunkBits classes = active_kernel().classify_short_text(
        std::string_view(shape.narrowed.data(), std::min(n, kMaskWidth)));
    const std::optional<LocalScan> plain =
        check_local_characters_by_classes(local, classes, allow_smtputf8);
    const LocalScan scan = plain ? *plain : check_local_characters(local, allow_smtputf8);
    const std::size_t local_bytes = local.size() + scan.continuation_bytes;
    if (scan.kind || !scan.nfc || local_bytes > kMaxLocalPartSize) return std::nullopt;

    // Every rule before the domain's holds, so the domain's first broken rule decides. A
    // literal is left to the general rules, with a name refused for its '['.
    if (domain.front() == '[') return std::nullopt;
    std::size_t domain_bytes = 0;
    DomainForm form;
    if (const std::optional<ValidationErrorKind> kind =
            resolve_name(domain, shape, classes, *at, domain_bytes, form)) {
        return *kind;
    }

    const std::size_t ascii_size =
        form.source == DomainForm::Source::Converted ? form.converted.view().size() : domain.size();
    char* buffer = nullptr;
    ValidatedAddress* record = RecordWriter::start(
        storage, {local_bytes, domain_bytes, local_bytes + 1 + ascii_size, ascii_size},
        scan.non_ascii, buffer);
    if (record == nullptr) return Outcome<ValidatedAddress*>(record);
    // The writer may put a few bytes past the original text; the normalized address and the
    // ASCII domain follow it, at least that long, as an accepted domain takes a dot and two
    // labels.
    static_assert(1 + 1 + 2 * kMinDomainSize >= unicode::kUtf8Overrun);
    char* const out = write_units_as_utf8(units.data(), n, buffer);
    // The domain as written is read only when it is plain ASCII, as narrowed.
    RecordWriter::write_normalized(out, std::string_view(buffer, local_bytes),
                                   std::string_view(shape.narrowed.data() + *at + 1, domain.size()),
                                   form);
    return Outcome<ValidatedAddress*>(record);
}

template std::optional<Outcome<ValidatedAddress*>> validate_in_place(std::span<const std::uint8_t>,
                                                                     bool, RecordStorage);
template std::optional<Outcome<ValidatedAddress*>> validate_in_place(std::span<const std::uint16_t>,
                                                                     bool, RecordStorage);
template std::optional<Outcome<ValidatedAddress*>> validate_in_place(std::span<const std::uint32_t>,
                                                                     bool, RecordStorage);

}  // namespace quillet
