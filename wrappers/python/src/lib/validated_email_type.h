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
// `text`, built in place inside the object, or null with the ValueError of the rule it
// breaks, or the interpreter's error, set. `plain_ascii` says whether the str the text came
// from is plain ASCII, which the str records for free: text that is not never takes the
// single pass that settles a typical plain-ASCII address.
PyObject* validate_to_python(std::string_view text, bool plain_ascii, bool allow_smtputf8);

// The same for `text`, the UTF-8 form of `str`, which is not plain ASCII: the domain's
// conversion reads the code points of the str where they lie.
PyObject* validate_to_python(std::string_view text, PyObject* str, bool allow_smtputf8);

// The same for any str (or subclass): plain ASCII is read in place; other text is validated
// straight from its code units when it needs nothing but checking, and otherwise encoded
// and judged by the general rules, a lone surrogate's UnicodeEncodeError included.
PyObject* validate_str_to_python(PyObject* str, bool allow_smtputf8);

}  // namespace quillet::python
