#include "icu_reference.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uidna.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "data/unicode_changed_since_15_0.h"
#include "domain/ace_prefix.h"
#include "unicode/punycode.h"
#include "unicode/utf8.h"

namespace quillet::icu_reference {

namespace {

// The changed set is computed against Unicode 15.0; an ICU on other data needs another set.
static_assert(U_ICU_VERSION_MAJOR_NUM == 72, "the changed set is for ICU 72 (Unicode 15.0)");

// ICU has no switch for CheckHyphens=false or VerifyDnsLength=false; it always runs those
// checks and reports them in these bits.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

const UIDNA& processor() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* opened =
            uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                            &status);
        if (U_FAILURE(status) || opened == nullptr) {
            throw std::runtime_error("ICU's UTS #46 processor could not be opened");
        }
        return opened;
    }();
    return *instance;
}

// Calls one of ICU's UTF-8 conversions, growing the output once if the first guess is short.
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

// UTS #46 refuses, when CheckHyphens is off, a label whose decoded form begins with "xn--"
// (such as "xn--xn---3ra"); ICU 72 predates that rule and only raises a hyphen bit.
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

std::optional<std::string> to_ascii(std::string_view name) {
    std::optional<std::string> ascii = run_conversion(name, uidna_nameToASCII_UTF8);
    if (!ascii) return std::nullopt;
    // ICU leaves a label it could not convert as it was; that is a failure too.
    for (const char c : *ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    }
    if (has_label_decoding_to_ace_prefix(*ascii)) return std::nullopt;
    return ascii;
}

std::optional<std::string> to_nfc(std::string_view text) {
    std::u32string code_points;
    if (!unicode::decode_utf8(text, code_points)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU's NFC normalizer could not be opened");
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                       nullptr, status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

bool is_changed_since_icu_data(char32_t code_point) noexcept {
    const auto& ranges = testing_data::kChangedSince15_0;
    const auto after = std::upper_bound(
        std::begin(ranges), std::end(ranges), code_point,
        [](char32_t c, const testing_data::CodePointRange& range) { return c < range.first; });
    return after != std::begin(ranges) && code_point <= std::prev(after)->last;
}

bool holds_changed_code_point(std::string_view text) {
    std::u32string code_points;
    if (!unicode::decode_utf8(text, code_points)) return false;
    // An "xn--" label hides its code points in ASCII: decode every run of ASCII that follows
    // the prefix up to a dot. (A prefix spelt with characters that only map to it is missed:
    // pass the converted form too.)
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        if (!starts_with_ace_prefix(text.substr(at))) continue;
        std::size_t end = at + 4;
        while (end < text.size() && text[end] != '.' &&
               static_cast<unsigned char>(text[end]) < 0x80) {
            ++end;
        }
        unicode::punycode_decode(text.substr(at + 4, end - at - 4), code_points);
    }
    return std::any_of(code_points.begin(), code_points.end(), is_changed_since_icu_data);
}

}  // namespace quillet::icu_reference
