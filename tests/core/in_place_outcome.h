// What full validation in place decides, with a record moved out of its storage.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "validator/validate_in_place.h"

namespace quillet::testing_support {

// Nothing when validate_in_place leaves the address undecided; else its outcome.
inline std::optional<Outcome<ValidatedAddress>> in_place_outcome(const unicode::CodeUnitText& units,
                                                                 bool allow_smtputf8) {
    alignas(ValidatedAddress) unsigned char room[sizeof(ValidatedAddress)];
    const std::optional<Outcome<ValidatedAddress*>> decided = validate_in_place(
        units, allow_smtputf8, RecordStorage{[](void* context) -> void* { return context; }, room});
    if (!decided) return std::nullopt;
    if (const auto* kind = std::get_if<ValidationErrorKind>(&*decided)) return *kind;
    ValidatedAddress* record = std::get<ValidatedAddress*>(*decided);
    std::optional<Outcome<ValidatedAddress>> outcome(std::move(*record));
    record->~ValidatedAddress();
    return outcome;
}

}  // namespace quillet::testing_support
