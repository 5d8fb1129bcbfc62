// The method records of the module's functions. Each lives for the rest of the process;
// the module creates one function object from each at registration.
#pragma once

#include <Python.h>

namespace quillet::python {

extern PyMethodDef validate_email_method;
extern PyMethodDef is_valid_method;
extern PyMethodDef is_valid_ultra_method;
extern PyMethodDef batch_is_valid_method;

}  // namespace quillet::python
