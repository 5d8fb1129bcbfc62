// Reading a column of strings in place from the Arrow C Data Interface: the type from its
// schema, then the verdict of every item of each chunk, straight from the chunk's buffers.
// Plain C++: no Python object is touched here.
//
// What is checked and what is trusted. The interface carries no buffer sizes except those of
// a string view array's data buffers, so the buffers are trusted to be as long as the array's
// length, offset and final offset say: the validity bitmap (when present) holds offset + length
// bits, the offsets offset + length + 1 entries, the views offset + length views, and the
// character data reaches the final offset. Everything else is checked before it is read: the
// format, the count of buffers, buffers the format needs, negative lengths and offsets,
// lengths whose buffers could not fit the address space, offsets that decrease or leave the range
// the final offset closes, views that point outside their data buffer's declared size, and
// dictionary indices outside the dictionary. A fault stops the chunk with a description; nothing
// past a buffer's declared end is read. The characters are not required to be valid UTF-8: the
// check reads each text only within its length, whatever its bytes, and answers yes or no for it
// like for any other.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "lib/arrow_c_abi.h"

namespace quillet {

// A column whose items are strings, as its schema describes it.
struct ArrowStringColumn {
    enum class Values : std::uint8_t {
        utf8,         // "u": 32-bit offsets
        large_utf8,   // "U": 64-bit offsets
        string_view,  // "vu": 16-byte views, short strings inline
        null,         // "n": every item is null
    };
    Values values;
    // For a dictionary-encoded column, the width of its indices in bytes (1, 2, 4 or 8) and
    // their signedness; `values` then describes the dictionary. 0 for a plain column.
    int index_bytes = 0;
    bool index_signed = false;
};

// The column a schema describes, or nullopt with `refusal` set to a sentence naming the
// Arrow type when it is not a column of strings.
std::optional<ArrowStringColumn> read_string_column(const ArrowSchema& schema,
                                                    std::string& refusal);

// Writes the verdict of each item of `array`, one chunk of a column of kind `column`, to
// `out`, which has room for exactly array.length verdicts: kValid or kInvalid for a string,
// kMissing for a null. A dictionary's values are checked once each, and their verdicts
// spread over the indices. When the array's layout breaks its format, returns false with
// `fault` describing it; `out` then holds a partial result for the caller to drop. The room
// for a dictionary's verdicts is sized by the length its producer gives: when it cannot be
// had, std::bad_alloc propagates.
bool check_arrow_chunk(const ArrowStringColumn& column, const ArrowArray& array,
                       bool allow_smtputf8, std::span<std::uint8_t> out, std::string& fault);

}  // namespace quillet
