// Binding the arguments of a call to the named parameters of an entry point.
#pragma once

#include <Python.h>

#include <array>
#include <span>
#include <string_view>

#include "lib/conversions.h"
#include "lib/parameter_table.h"

namespace quillet::python {

// One borrowed argument (or nullptr) per parameter of `Table`, in table order.
template <const ParameterTable& Table>
using ArgumentSlots = std::array<PyObject*, Table.size()>;

// The signature of an entry routine for fast calls with keywords.
using FastcallRoutine = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// A method record stores every routine as a PyCFunction; the METH_FASTCALL | METH_KEYWORDS
// flags tell the interpreter the real signature. The detour through void (*)() keeps the
// compiler from warning about the incompatible function types.
inline PyCFunction as_method_routine(FastcallRoutine routine) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(routine));
}

// The slot of the parameter named `name`: keyword-only names first, then positional ones;
// -1 when no parameter has that name.
inline Py_ssize_t parameter_slot(const ParameterTable& table, std::string_view name) noexcept {
    for (std::size_t i = 0; i < table.keyword_only.size(); ++i) {
        if (name == table.keyword_only[i]) {
            return static_cast<Py_ssize_t>(table.positional.size() + i);
        }
    }
    for (std::size_t i = 0; i < table.positional.size(); ++i) {
        if (name == table.positional[i]) return static_cast<Py_ssize_t>(i);
    }
    return -1;
}

// Binds a fast call (positional arguments, then the values of `kwnames` in the same array).
// `slots` holds table.size() entries: positional parameters first, then keyword-only ones.
// A filled slot receives a borrowed reference, an empty one nullptr. On failure sets the
// TypeError of the binding-error table and returns false.
bool bind_fastcall_general(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, std::span<PyObject*> slots);

// bind_fastcall_general, with the common calls taken inline: as many positional arguments
// as the table admits, followed by keywords that are exact plain-ASCII str objects (as every
// name spelled at a call site is) naming distinct empty slots. Anything else starts again in
// the general binder, so its messages are the only ones a caller ever sees.
inline bool bind_fastcall(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames, std::span<PyObject*> slots) {
    const auto given = static_cast<std::size_t>(nargs);
    if (given < table.required || given > table.positional.size()) {
        return bind_fastcall_general(table, args, nargs, kwnames, slots);
    }
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = i < given ? args[i] : nullptr;
    if (kwnames == nullptr) return true;
    const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        if (!PyUnicode_CheckExact(keyword) || !PyUnicode_IS_COMPACT_ASCII(keyword)) {
            return bind_fastcall_general(table, args, nargs, kwnames, slots);
        }
        const Py_ssize_t slot = parameter_slot(table, compact_ascii_characters(keyword));
        if (slot < 0 || slots[static_cast<std::size_t>(slot)] != nullptr) {
            return bind_fastcall_general(table, args, nargs, kwnames, slots);
        }
        slots[static_cast<std::size_t>(slot)] = args[nargs + k];
    }
    return true;
}

// The argument of a call made with one positional argument and no keyword, when it is an
// exact str (a typical address, passed as typical code passes it): it needs no binding, and
// every option takes its default. Null for every other call, which the entry point binds
// and converts as usual.
inline PyObject* lone_exact_str(PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) noexcept {
    if (nargs != 1 || kwnames != nullptr || !PyUnicode_CheckExact(args[0])) return nullptr;
    return args[0];
}

// The text of such a call when the str is plain ASCII: it needs no conversion either.
inline bool lone_plain_text(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            std::string_view& text) noexcept {
    PyObject* argument = lone_exact_str(args, nargs, kwnames);
    if (argument == nullptr || !PyUnicode_IS_COMPACT_ASCII(argument)) return false;
    text = compact_ascii_characters(argument);
    return true;
}

// The same rules for a tuple of positional arguments and a keyword dictionary (either may
// be null), as a constructor receives them.
bool bind_tuple_dict(const ParameterTable& table, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> slots);

}  // namespace quillet::python
