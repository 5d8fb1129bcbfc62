// The result type of every core check that can reject an address.
#pragma once

#include <variant>

#include "error_kind.h"

namespace quillet {

// What a check returns: its value on success, or the one kind of the first broken rule.
template <class T>
using Outcome = std::variant<T, ValidationErrorKind>;

}  // namespace quillet
