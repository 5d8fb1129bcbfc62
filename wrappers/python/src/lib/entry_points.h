// The method records of the module's functions. Each lives for the rest of the process;
// the module creates one function object from each at registration.
#pragma once

#include <Python.h>

namespace quillet::python {

extern PyMethodDef is_valid_ultra_method;

}  // namespace quillet::python
