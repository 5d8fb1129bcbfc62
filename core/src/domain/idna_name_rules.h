// The rules that follow the IDNA conversion of a name, applied to its labels as the
// conversion settles them rather than to the converted text afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "error_kind.h"
#include "rules/limits.h"

namespace quillet {

// The ASCII form of an accepted name, held in place: it is never longer than a domain may be.
class ConvertedName {
public:
    // Empty; the bytes are left unset until a conversion writes them.
    ConvertedName() noexcept {}

    std::string_view view() const noexcept { return {bytes_.data(), size_}; }

private:
    friend class CheckedAsciiName;
    std::array<char, kMaxDomainSize> bytes_;
    std::size_t size_ = 0;
};

// The name path of validate_domain after its 253-byte limit on the text as written: the
// conversion, then the rules on its ASCII form with their kinds, in their order (a form
// over 253 bytes, no dot, digits and dots only, then the first label that is empty, longer
// than 63 bytes, edged with a hyphen or holding a byte other than a letter, digit or
// hyphen). A conversion error comes first, wherever it occurs: InvalidDomain. The form of
// an accepted name is left in `out`.
std::optional<ValidationErrorKind> convert_and_check_name(std::string_view name,
                                                          ConvertedName& out);

// The same for a name given as the code units of a str, one code point each, none of them a
// surrogate: the outcome for its UTF-8 form, which is never written.
std::optional<ValidationErrorKind> convert_and_check_name(std::span<const std::uint8_t> name,
                                                          ConvertedName& out);
std::optional<ValidationErrorKind> convert_and_check_name(std::span<const std::uint16_t> name,
                                                          ConvertedName& out);
std::optional<ValidationErrorKind> convert_and_check_name(std::span<const std::uint32_t> name,
                                                          ConvertedName& out);

// Whether `name` (valid UTF-8 or not) converts and its ASCII form passes every rule:
// validate_domain's answer for a name within the 253-byte limit, yes or no. The ASCII form
// is never built: an encoded label is judged by its Punycode's size alone, and mostly by a
// bound on that size.
bool converted_name_passes(std::string_view name);

// The same for a name given as the code units of a str, one code point each, none of them a
// surrogate: the answer for its UTF-8 form, which is never written.
bool converted_name_passes(std::span<const std::uint8_t> name);
bool converted_name_passes(std::span<const std::uint16_t> name);
bool converted_name_passes(std::span<const std::uint32_t> name);

}  // namespace quillet
