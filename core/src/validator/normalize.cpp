#include "validator/normalize.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "internal_fault.h"

namespace quillet {

std::string to_nfc(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw InternalFault("text too long for the normalizer");
    }
    UErrorCode status = U_ZERO_ERROR;
    // The instance belongs to ICU, is built once and is safe to share between threads.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) throw InternalFault("the NFC normalizer is unavailable");
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                       nullptr, status);
    if (U_FAILURE(status)) throw InternalFault("NFC normalization failed");
    return out;
}

}  // namespace quillet
