// ValidatedEmail: the Python face of a validated-address record.
#pragma once

#include <Python.h>

#include "outcome.h"
#include "validator/validated_address.h"

namespace quillet::python {

// The type object, created on first use and kept until released; null with an error set
// when creation fails.
PyObject* validated_email_type();

// Drops the type object, which belongs to the interpreter that created it; the next use
// creates another.
void release_validated_email_type();

// A new ValidatedEmail that takes over `record`, or null with an error set.
PyObject* make_validated_email(ValidatedAddress&& record);

// Sets ValueError carrying the kind's message.
void to_value_error(ValidationErrorKind kind);

// What both validate_email entry points return: the record as a ValidatedEmail, or null
// with the ValueError of the kind set.
PyObject* to_python(Outcome<ValidatedAddress>&& outcome);

}  // namespace quillet::python
