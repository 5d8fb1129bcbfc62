// What full validation in place decides, with a record moved out of its storage.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "unicode/str_units.h"
#include "validator/validate_in_place.h"

namespace quillet::testing_support {

// Nothing when validate_in_place leaves the address undecided; else its outcome.
inline std::optional<Outcome<ValidatedAddress>> in_place_outcome(const unicode::CodeUnitText& units,
                                                                 bool allow_smtputf8) {
    alignas(ValidatedAddress) unsigned char room[sizeof(ValidatedAddress)];
    const RecordStorage storage{[](void* context) -> void* { return context; }, room};
    const std::optional<Outcome<ValidatedAddress*>> decided = std::visit(
        [&](const auto& all) { return validate_in_place(all, allow_smtputf8, storage); }, units);
    if (!decided) return std::nullopt;
    if (const auto* kind = std::get_if<ValidationErrorKind>(&*decided)) return *kind;
    ValidatedAddress* record = std::get<ValidatedAddress*>(*decided);
    std::optional<Outcome<ValidatedAddress>> outcome(std::move(*record));
    record->~ValidatedAddress();
    return outcome;
}

}  // namespace quillet::testing_support
