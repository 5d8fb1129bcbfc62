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
bool bind_fastcall_general(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, std::span<PyObject*> slots);

// bind_fastcall_general, with the common call (positional arguments only, as many as the
// table admits) taken without a look at any name: the messages cannot differ, since such a
// call cannot fail to bind.
inline bool bind_fastcall(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames, std::span<PyObject*> slots) {
    const auto given = static_cast<std::size_t>(nargs);
    if (kwnames == nullptr && given >= table.required && given <= table.positional.size()) {
        for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = i < given ? args[i] : nullptr;
        return true;
    }
    return bind_fastcall_general(table, args, nargs, kwnames, slots);
}

// The same rules for a tuple of positional arguments and a keyword dictionary (either may
// be null), as a constructor receives them.
bool bind_tuple_dict(const ParameterTable& table, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> slots);

}  // namespace quillet::python
