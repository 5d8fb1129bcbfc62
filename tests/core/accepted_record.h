// What full validation from code units decides, with the record moved out of its storage.
#pragma once

#include <optional>
#include <utility>

#include "validator/accept_code_units.h"

namespace quillet::testing_support {

// Nothing when accept_code_units leaves the address undecided; else the record it made.
inline std::optional<ValidatedAddress> accepted_record(const unicode::CodeUnitText& units,
                                                       bool allow_smtputf8) {
    alignas(ValidatedAddress) unsigned char room[sizeof(ValidatedAddress)];
    const std::optional<ValidatedAddress*> decided = accept_code_units(
        units, allow_smtputf8, RecordStorage{[](void* context) -> void* { return context; }, room});
    if (!decided || *decided == nullptr) return std::nullopt;
    std::optional<ValidatedAddress> record(std::move(**decided));
    (*decided)->~ValidatedAddress();
    return record;
}

}  // namespace quillet::testing_support
