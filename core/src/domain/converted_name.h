// The rules that follow the IDNA conversion of a name, applied to its labels as the
// conversion settles them rather than to the converted text afterwards.
#pragma once

#include <string_view>

namespace quillet {

// Whether `name` (valid UTF-8 or not) converts and its ASCII form has a dot, is not a
// dotted number, is at most 253 bytes long and has labels of 1 to 63 letters, digits and
// hyphens with no hyphen at either end: validate_domain's answer for a name within the
// 253-byte limit, yes or no. The ASCII form is never built: an encoded label is judged by
// its Punycode's size alone, and mostly by a bound on that size.
bool converted_name_passes(std::string_view name);

}  // namespace quillet
