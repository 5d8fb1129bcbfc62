// Unicode normalization of a local part.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Normalization Form C of `text`, which must be valid UTF-8. Allocates only the result.
std::string to_nfc(std::string_view text);

}  // namespace quillet
