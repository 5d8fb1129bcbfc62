// EmailValidator: four stored options and a validate_email method.
#pragma once

#include <Python.h>

namespace quillet::python {

// The type object, created on first use and kept until released; null with an error set
// when creation fails.
PyObject* email_validator_type();

// Drops the type object, which belongs to the interpreter that created it; the next use
// creates another.
void release_email_validator_type();

}  // namespace quillet::python
