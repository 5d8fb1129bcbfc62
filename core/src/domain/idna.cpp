#include "domain/idna.h"

#include <unicode/uidna.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "internal_fault.h"

namespace quillet {

namespace {

// ICU has no switch for CheckHyphens=false or VerifyDnsLength=false; it always runs those
// checks and reports them in these bits, which this profile therefore disregards.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                         UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
static_assert(kIgnoredErrors == 0x3F);

// The processor is immutable once opened and documented as thread-safe, so one instance
// serves every call for the life of the process.
const UIDNA& processor() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* opened = uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
            &status);
        if (U_FAILURE(status) || opened == nullptr) {
            throw InternalFault("the UTS #46 processor could not be opened");
        }
        return opened;
    }();
    return *instance;
}

// Calls one of ICU's UTF-8 conversions, growing the output once if the first guess is short.
// Returns nothing on a failing status or an error bit outside kIgnoredErrors.
template <class Convert>
std::optional<std::string> run_conversion(std::string_view input, Convert convert) {
    if (input.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 8)) {
        return std::nullopt;
    }
    const auto length = static_cast<int32_t>(input.size());
    std::string output(input.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t written = convert(&processor(), input.data(), length, output.data(),
                                        static_cast<int32_t>(output.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            output.resize(static_cast<std::size_t>(written));
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0 || written < 0) {
            return std::nullopt;
        }
        output.resize(static_cast<std::size_t>(written));
        return output;
    }
    return std::nullopt;
}

// Current UTS #46 refuses, when CheckHyphens is off, a label whose decoded form begins with
// "xn--" (such as "xn--xn---3ra"); older ICU only raises a hyphen bit we disregard, so the
// rule is applied here to give the same answer with every ICU.
bool has_label_decoding_to_ace_prefix(std::string_view ascii) {
    while (true) {
        const std::size_t dot = ascii.find('.');
        const std::string_view label = ascii.substr(0, dot);
        if (starts_with_ace_prefix(label)) {
            const std::optional<std::string> decoded =
                run_conversion(label, uidna_labelToUnicodeUTF8);
            if (!decoded || starts_with_ace_prefix(*decoded)) return true;
        }
        if (dot == std::string_view::npos) return false;
        ascii.remove_prefix(dot + 1);
    }
}

}  // namespace

bool starts_with_ace_prefix(std::string_view label) noexcept {
    // OR-ing 0x20 folds only 'X' onto 'x' and 'N' onto 'n'.
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

std::optional<std::string> idna_to_ascii(std::string_view name) {
    std::optional<std::string> ascii = run_conversion(name, uidna_nameToASCII_UTF8);
    if (!ascii) return std::nullopt;
    // Callers rely on an ASCII result; a label ICU left unconverted is a failed conversion.
    for (char c : *ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    }
    if (has_label_decoding_to_ace_prefix(*ascii)) return std::nullopt;
    return ascii;
}

}  // namespace quillet
