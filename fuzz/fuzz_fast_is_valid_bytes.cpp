// The fast check (fast_is_valid) on any bytes at all, ill-formed UTF-8 included. A Python str
// always arrives well-formed (fuzz_fast_is_valid holds the check to its rules there), but an
// Arrow producer that skips validation can hand the column reader any bytes, and each one
// reaches the check as it is. Beyond staying inside the text (AddressSanitizer's part):
//   - the flag only ever loosens the check;
//   - the batch loop gives, text by text, the single answers;
//   - only a well-formed text is accepted, with either flag: the local part is decoded as it
//     is checked, the domain passes IDNA (which decodes strictly), and what the trim removes
//     must be whitespace characters.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "lib/batch_check.h"
#include "lib/fast_is_valid.h"

using quillet_fuzz::is_well_formed_utf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool strict = quillet::fast_is_valid(text, false);
    const bool lenient = quillet::fast_is_valid(text, true);
    FUZZ_CHECK(!strict || lenient);
    if (lenient) FUZZ_CHECK(is_well_formed_utf8(text));

    // Pieces cut at '\n' and at a byte taken from the input, so that some cuts fall inside a
    // multi-byte sequence and leave it truncated.
    const char cut_at = size > 0 ? static_cast<char>(data[0]) : '\n';
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start <= size;) {
        std::size_t end = start;
        while (end < size && text[end] != '\n' && text[end] != cut_at) ++end;
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const bool flag : {false, true}) {
        const std::vector<std::uint8_t> verdicts = quillet::batch_check(pieces, flag);
        FUZZ_CHECK(verdicts.size() == pieces.size());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            FUZZ_CHECK(verdicts[k] == (quillet::fast_is_valid(pieces[k], flag) ? 1 : 0));
        }
    }
    return 0;
}
