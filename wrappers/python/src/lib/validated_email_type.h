// ValidatedEmail: the Python face of a validated-address record.
#pragma once

#include <Python.h>

#include <string_view>

#include "error_kind.h"

namespace quillet::python {

// The type object, created on first use and kept until released; null with an error set
// when creation fails.
PyObject* validated_email_type();

// Drops the type object, which belongs to the interpreter that created it; the next use
// creates another.
void release_validated_email_type();

// Sets ValueError carrying the kind's message.
void to_value_error(ValidationErrorKind kind);

// What both validate_email entry points return: a new ValidatedEmail holding the record of
// `text`, the characters of a plain-ASCII str, built in place inside the object, or null with
// the ValueError of the rule it breaks, or the interpreter's error, set.
PyObject* validate_to_python(std::string_view text, bool allow_smtputf8);

// The same for any str (or subclass): plain ASCII is handed to the core as its characters,
// other text as its code units; a lone surrogate, which has no UTF-8 form, is the
// interpreter's UnicodeEncodeError.
PyObject* validate_str_to_python(PyObject* str, bool allow_smtputf8);

}  // namespace quillet::python
