/*
 * Answers property queries for single code points from generated tables: the IDNA mapping has its
 * own row table, and the other queries each read one field of the shared class record.
 */
#include "unicode/properties.h"

#include "unicode/char_class.h"
#include "unicode/generated/idna_data.h"
#include "unicode/table_types.h"

namespace quillet::unicode {

IdnaMapping idna_mapping(char32_t code_point) noexcept {
    // Turned away before the lookup, which uses the code point as a table index.
    if (code_point > generated::kMaxCodePoint) return {IdnaStatus::disallowed, {}};
    const generated::IdnaRow& row = generated::kIdnaRows[generated::two_stage_lookup(
        generated::kIdnaRowIndexStage1, generated::kIdnaRowIndexStage2,
        generated::kIdnaRowIndexShift, code_point)];
    // Offset 5 with length 2 selects pool entries 5 and 6.
    return {static_cast<IdnaStatus>(row.status),
            {generated::kIdnaReplacementPool + row.replacement_offset, row.replacement_length}};
}

// The cast is unchecked, so the enumerators must match the numbers stored in the table.
BidiClass bidi_class(char32_t code_point) noexcept {
    return static_cast<BidiClass>(char_class(code_point).bidi);
}

JoiningType joining_type(char32_t code_point) noexcept {
    return static_cast<JoiningType>(char_class(code_point).joining);
}

std::uint8_t combining_class(char32_t code_point) noexcept {
    return char_class(code_point).combining_class;
}

bool is_mark(char32_t code_point) noexcept { return char_class(code_point).mark != 0; }

NfcQuickCheck nfc_quick_check(char32_t code_point) noexcept {
    return static_cast<NfcQuickCheck>(char_class(code_point).nfc_quick_check);
}

}  // namespace quillet::unicode
