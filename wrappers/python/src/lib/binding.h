// Binding the arguments of a call to the named parameters of an entry point.
#pragma once

#include <Python.h>

#include <span>

#include "lib/parameter_table.h"

namespace quillet::python {

// Binds a fast call (positional arguments, then the values of `kwnames` in the same array).
// `slots` holds table.size() entries: positional parameters first, then keyword-only ones.
// A filled slot receives a borrowed reference, an empty one nullptr. On failure sets the
// TypeError of the binding-error table and returns false.
bool bind_fastcall(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, std::span<PyObject*> slots);

// The same rules for a tuple of positional arguments and a keyword dictionary (either may
// be null), as a constructor receives them.
bool bind_tuple_dict(const ParameterTable& table, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> slots);

}  // namespace quillet::python
