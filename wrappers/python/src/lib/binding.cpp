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

// The keyword as shown in a message; a name that is no valid UTF-8 is shown escaped.
std::string keyword_text(PyObject* keyword) {
    PyRef shown(PyObject_Str(keyword));
    PyRef bytes(shown ? PyUnicode_AsEncodedString(shown.get(), "utf-8", "backslashreplace")
                      : nullptr);
    if (!bytes) {
        PyErr_Clear();
        return "?";
    }
    return std::string(PyBytes_AS_STRING(bytes.get()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
}

// Slot index of the parameter named `keyword`: keyword-only names first, then positional
// ones. -1 when no parameter has that name or the name cannot be read as UTF-8.
Py_ssize_t find_parameter(const ParameterTable& table, PyObject* keyword) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_Check(keyword) ? PyUnicode_AsUTF8AndSize(keyword, &size) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();
        return -1;
    }
    const std::string_view name(text, static_cast<std::size_t>(size));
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

const char* parameter_name(const ParameterTable& table, std::size_t slot) {
    return slot < table.positional.size() ? table.positional[slot]
                                          : table.keyword_only[slot - table.positional.size()];
}

bool bind_positional(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
                     std::span<PyObject*> slots) {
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
    if (found < 0) return raise_type_error(unexpected_keyword_message(table, keyword_text(keyword)));
    const auto slot = static_cast<std::size_t>(found);
    if (slots[slot] != nullptr) {
        return raise_type_error(multiple_values_message(table, parameter_name(table, slot)));
    }
    slots[slot] = value;
    return true;
}

bool check_required(const ParameterTable& table, Py_ssize_t nargs, std::span<PyObject*> slots) {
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
        while (PyDict_Next(kwargs, &position, &keyword, &value)) {
            if (!bind_keyword(table, keyword, value, slots)) return false;
        }
    }
    return check_required(table, nargs, slots);
}

}  // namespace quillet::python
