// EmailValidator: four stored options and a validate_email method.
#pragma once

#include <Python.h>

namespace quillet::python {

// The type object, created on first use and kept for the rest of the process; null with an
// error set when creation fails.
PyObject* email_validator_type();

}  // namespace quillet::python
