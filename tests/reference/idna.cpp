#include "reference/idna.h"

#include "unicode/uts46.h"

namespace quillet {

std::optional<std::string> idna_to_ascii(std::string_view name) {
    std::string ascii;
    // Room for the usual growth (a prefix and a few digits per label) in one allocation.
    ascii.reserve(name.size() + 32);
    if (!unicode::to_ascii(name, ascii)) return std::nullopt;
    return ascii;
}

}  // namespace quillet
