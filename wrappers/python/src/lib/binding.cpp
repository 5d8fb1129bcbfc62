/*
 * Matches the arguments of a call to the slots of a parameter table. Both binders take the same
 * three steps: positional arguments, then keywords one by one, then a check for missing required
 * parameters. They differ only in where the keyword names and values come from. The slots carry
 * the state between the steps: null means not given yet, which is how duplicates and gaps are
 * found. The first step to fail leaves a Python error set and returns false, and the slots may
 * then be partly filled.
 */
#include "lib/binding.h"

#include <string>
#include <string_view>
#include <vector>

#include "lib/py_ref.h"

namespace quillet::python {
namespace {

bool raise_type_error(const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return false;
}

// A name that is no str (only C code can pass one) is shown by its str().
bool raise_unexpected_keyword(const ParameterTable& table, PyObject* keyword) {
    // When str() itself raises, `shown` is null and that error stays set instead of the TypeError.
    PyRef shown(PyUnicode_Check(keyword) ? Py_NewRef(keyword) : PyObject_Str(keyword));
    if (shown) PyErr_Format(PyExc_TypeError, unexpected_keyword_format(table).c_str(), shown.get());
    return false;
}

// Slot index of the parameter named `keyword`; -1 when no parameter has that name. Every
// parameter name is plain ASCII, so a keyword holding anything else names none, and its
// characters are compared where they lie: nothing is encoded or cached in the str.
Py_ssize_t find_parameter(const ParameterTable& table, PyObject* keyword) {
    if (!PyUnicode_Check(keyword) || !PyUnicode_IS_ASCII(keyword)) return -1;
    return parameter_slot(table, ascii_characters(keyword));
}

// Inverse of parameter_slot. With two positional names and one keyword-only name, slot 2 gives
// keyword_only[2 - 2], the first keyword-only name.
const char* parameter_name(const ParameterTable& table, std::size_t slot) {
    return slot < table.positional.size() ? table.positional[slot]
                                          : table.keyword_only[slot - table.positional.size()];
}

bool bind_positional(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
                     std::span<PyObject*> slots) {
    // Clearing comes first because the inline binder may have filled some slots before it starts
    // again here; a leftover value would look like a duplicate.
    for (PyObject*& slot : slots) slot = nullptr;
    const auto given = static_cast<std::size_t>(nargs);
    if (given > table.positional.size()) {
        return raise_type_error(too_many_positional_message(table, given));
    }
    for (std::size_t i = 0; i < given; ++i) slots[i] = args[i];
    return true;
}

bool bind_keyword(const ParameterTable& table, PyObject* keyword, PyObject* value,
                  std::span<PyObject*> slots) {
    const Py_ssize_t found = find_parameter(table, keyword);
    if (found < 0) return raise_unexpected_keyword(table, keyword);
    const auto slot = static_cast<std::size_t>(found);
    // An explicit None is a non-null pointer, so it counts as given.
    if (slots[slot] != nullptr) {
        return raise_type_error(multiple_values_message(table, parameter_name(table, slot)));
    }
    slots[slot] = value;
    return true;
}

bool check_required(const ParameterTable& table, Py_ssize_t nargs, std::span<PyObject*> slots) {
    // Positional arguments fill the slots from 0 up and the required parameters come first, so
    // enough of them leave no gap. With two required and one positional argument, slot 1 may still
    // have come by keyword, so the loop looks.
    if (static_cast<std::size_t>(nargs) >= table.required) return true;
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < table.required; ++i) {
        if (slots[i] == nullptr) missing.push_back(table.positional[i]);
    }
    return missing.empty() || raise_type_error(missing_arguments_message(table, missing));
}

}  // namespace

bool bind_fastcall_general(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, std::span<PyObject*> slots) {
    if (!bind_positional(table, args, nargs, slots)) return false;
    if (kwnames != nullptr) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < nkw; ++i) {
            // Keyword values follow the positional ones: with nargs 1, the second keyword's value
            // is args[2].
            if (!bind_keyword(table, PyTuple_GET_ITEM(kwnames, i), args[nargs + i], slots)) {
                return false;
            }
        }
    }
    return check_required(table, nargs, slots);
}

bool bind_tuple_dict(const ParameterTable& table, PyObject* args, PyObject* kwargs,
                     std::span<PyObject*> slots) {
    const Py_ssize_t nargs = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
    PyObject* const* items =
        args != nullptr ? reinterpret_cast<PyTupleObject*>(args)->ob_item : nullptr;
    if (!bind_positional(table, items, nargs, slots)) return false;
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* keyword = nullptr;
        PyObject* value = nullptr;
        // PyDict_Next lends its references, so the slots stay valid only while the dictionary
        // keeps those values.
        while (PyDict_Next(kwargs, &position, &keyword, &value)) {
            if (!bind_keyword(table, keyword, value, slots)) return false;
        }
    }
    return check_required(table, nargs, slots);
}

}  // namespace quillet::python
