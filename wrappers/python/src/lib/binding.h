// Binding the arguments of a call to the named parameters of an entry point.
#pragma once

#include <Python.h>

#include <cstddef>
#include <span>

namespace quillet::python {

// The fixed parameters of one entry point. Positional parameters are positional-or-keyword,
// the first `required` of them required; keyword-only parameters are all optional.
struct ParameterTable {
    const char* function;     // "is_valid", "__new__"
    const char* owner_class;  // "EmailValidator" for class members, else nullptr
    std::span<const char* const> positional;
    std::size_t required;
    std::span<const char* const> keyword_only;

    std::size_t size() const noexcept { return positional.size() + keyword_only.size(); }
};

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
