#include "lib/binding.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::python {
namespace {

// "is_valid()" or "EmailValidator.__new__()".
std::string full_name(const ParameterTable& table) {
    std::string name;
    if (table.owner_class != nullptr) {
        name += table.owner_class;
        name += '.';
    }
    name += table.function;
    name += "()";
    return name;
}

bool too_many_positional(const ParameterTable& table, Py_ssize_t given) {
    const char* verb = given == 1 ? "was" : "were";
    const std::string name = full_name(table);
    if (table.required == table.positional.size()) {
        PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zd %s given",
                     name.c_str(), table.positional.size(), given, verb);
    } else {
        PyErr_Format(PyExc_TypeError,
                     "%s takes from %zu to %zu positional arguments but %zd %s given",
                     name.c_str(), table.required, table.positional.size(), given, verb);
    }
    return false;
}

bool unexpected_keyword(const ParameterTable& table, PyObject* keyword) {
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'",
                 full_name(table).c_str(), keyword);
    return false;
}

bool multiple_values(const ParameterTable& table, const char* parameter) {
    PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'",
                 full_name(table).c_str(), parameter);
    return false;
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
std::string quoted_list(std::span<const char* const> names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            if (names.size() == 2) {
                list += " and ";
            } else {
                list += i + 1 == names.size() ? ", and " : ", ";
            }
        }
        list += '\'';
        list += names[i];
        list += '\'';
    }
    return list;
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
    if (static_cast<std::size_t>(nargs) > table.positional.size()) {
        return too_many_positional(table, nargs);
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<std::size_t>(i)] = args[i];
    return true;
}

bool bind_keyword(const ParameterTable& table, PyObject* keyword, PyObject* value,
                  std::span<PyObject*> slots) {
    const Py_ssize_t slot = find_parameter(table, keyword);
    if (slot < 0) return unexpected_keyword(table, keyword);
    PyObject*& target = slots[static_cast<std::size_t>(slot)];
    if (target != nullptr) {
        return multiple_values(table, parameter_name(table, static_cast<std::size_t>(slot)));
    }
    target = value;
    return true;
}

bool check_required(const ParameterTable& table, Py_ssize_t nargs, std::span<PyObject*> slots) {
    if (static_cast<std::size_t>(nargs) >= table.required) return true;
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < table.required; ++i) {
        if (slots[i] == nullptr) missing.push_back(table.positional[i]);
    }
    if (missing.empty()) return true;
    PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s",
                 full_name(table).c_str(), missing.size(),
                 missing.size() == 1 ? "argument" : "arguments", quoted_list(missing).c_str());
    return false;
}

}  // namespace

bool bind_fastcall(const ParameterTable& table, PyObject* const* args, Py_ssize_t nargs,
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
