// The character pass of full validation over a local part: which characters it may hold,
// the dots between them, and what normalizing it will need; the statement of those rules,
// with the fast check's lighter reading of them beside it. Their mask form is
// validator/local_part_rules_by_mask.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "error_kind.h"
#include "simd/byte_classes.h"
#include "unicode/str_units.h"

namespace quillet {

// What the pass found: the kind of the first broken rule, or what it learnt on the way.
struct LocalScan {
    std::optional<ValidationErrorKind> kind;
    bool non_ascii = false;              // some byte is 0x80 or above: the part is not all ASCII
    bool nfc = true;                     // the NFC quick check said "yes": no need to normalize
    std::size_t continuation_bytes = 0;  // bytes that begin no code point
};

// Walks `local` from left to right, so whichever of ".." and a refused character comes first
// decides (a non-ASCII character is refused when `allow_smtputf8` is false); a forbidden code
// point (the C1 controls, U+200B to U+200D, U+FEFF) is refused only when neither comes at all.
// Ill-formed UTF-8 is read as a byte-at-a-time walk would read it: each byte that begins no
// well-formed sequence makes the quick check say no and is passed over.
LocalScan check_local_characters(std::string_view local, bool allow_smtputf8) noexcept;

// The same answer read from the code units of the str that `local` is the UTF-8 form of, one
// per code point, which spares decoding: `units` begin with those of `local` (more may follow).
// Falls back to the UTF-8 when `units` cannot be those of `local`: too few, or of another
// UTF-8 length.
LocalScan check_local_characters(std::string_view local, const unicode::CodeUnitText& units,
                                 bool allow_smtputf8) noexcept;

// The same answer from the code units of a local part alone, one per code point: nothing is
// decoded and no UTF-8 is needed. Its UTF-8 form takes local.size() + continuation_bytes.
LocalScan check_local_characters(std::span<const std::uint8_t> local, bool allow_smtputf8) noexcept;
LocalScan check_local_characters(std::span<const std::uint16_t> local,
                                 bool allow_smtputf8) noexcept;
LocalScan check_local_characters(std::span<const std::uint32_t> local,
                                 bool allow_smtputf8) noexcept;

// The same answer, without a branch per ASCII character, for a local part of at most
// kMaskWidth code units that breaks no rule (local_part_passes_by_mask: no '.' first or last
// either) and is in NFC by the quick check, of which `classes` are the classes of the units
// narrowed to bytes (a non-ASCII unit as 0x80), bit k for unit k: only the non-ASCII
// characters are looked up. Nothing for any other local part, which check_local_characters
// then walks.
std::optional<LocalScan> check_local_characters_by_classes(std::span<const std::uint8_t> local,
                                                           const ChunkBits& classes,
                                                           bool allow_smtputf8) noexcept;
std::optional<LocalScan> check_local_characters_by_classes(std::span<const std::uint16_t> local,
                                                           const ChunkBits& classes,
                                                           bool allow_smtputf8) noexcept;
std::optional<LocalScan> check_local_characters_by_classes(std::span<const std::uint32_t> local,
                                                           const ChunkBits& classes,
                                                           bool allow_smtputf8) noexcept;

// The same rules as the fast check reads them, on the local part that begins `text` and ends
// at its first '@': a '.' neither first, last nor right after another, every ASCII byte in the
// local set, and a non-ASCII character taken when `allow_smtputf8` as long as it is
// well-formed UTF-8 (bytes from a buffer nobody validated, an Arrow column's, may not be
// text at all), with no code point looked up. The size of the local part, which is the
// offset of that '@'; nothing when no '@' comes within the 64-byte limit or a rule is broken.
std::optional<std::size_t> fast_check_local_part(std::string_view text,
                                                 bool allow_smtputf8) noexcept;

}  // namespace quillet
