#include "lib/conversions.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "internal_fault.h"
#include "lib/py_ref.h"
#include "unicode/code_point_access.h"

namespace quillet::python {
namespace {

// Compares in place: asking for the UTF-8 form would leave it cached in the string.
bool has_text(PyObject* object, std::string_view expected) {
    return object != nullptr && PyUnicode_Check(object) && PyUnicode_IS_ASCII(object) &&
           ascii_characters(object) == expected;
}

// After a failed read of a type's name: a type without it is no NumPy type (true), any other
// error is the caller's to see (false, the error kept).
bool clear_missing_attribute() {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    return true;
}

// NumPy's boolean scalar type is "numpy.bool_" (NumPy 1) or "numpy.bool" (NumPy 2). Nothing,
// with the error set, when reading the type's module or name raises other than
// AttributeError: a KeyboardInterrupt or MemoryError there is not an answer.
std::optional<bool> is_numpy_bool_type(PyTypeObject* type) {
    PyRef module(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
    if (!module) return clear_missing_attribute() ? std::optional(false) : std::nullopt;
    if (!has_text(module.get(), "numpy")) return false;
    PyRef name(PyType_GetName(type));
    if (!name) return clear_missing_attribute() ? std::optional(false) : std::nullopt;
    return has_text(name.get(), "bool_") || has_text(name.get(), "bool");
}

bool convert_numpy_bool(PyObject* object, bool& flag) {
    PyTypeObject* type = Py_TYPE(object);
    auto truth = reinterpret_cast<inquiry>(PyType_GetSlot(type, Py_nb_bool));
    if (truth == nullptr) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "object of type '%S' does not define a '__bool__' conversion",
                     reinterpret_cast<PyObject*>(type));
        return false;
    }
    const int value = truth(object);
    if (value == 0 || value == 1) {
        flag = value == 1;
        return true;
    }
    if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_TypeError, "__bool__ of '%S' gave neither false nor true",
                     reinterpret_cast<PyObject*>(type));
    }
    return false;
}

}  // namespace

void raise_type_mismatch(PyObject* object, const char* target) {
    PyRef qualname(PyType_GetQualName(Py_TYPE(object)));
    if (qualname) {
        PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to '%s'", qualname.get(),
                     target);
    } else {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError,
                     "'<failed to extract type name>' object cannot be converted to '%s'", target);
    }
}

bool raise_encode_error(PyObject* str) {
    PyRef encoded(PyUnicode_AsUTF8String(str));
    if (encoded) throw InternalFault("a str holding a lone surrogate was encoded");
    return false;
}

bool check_encodable(PyObject* str) {
    const bool surrogate = visit_code_units(str, [](const auto* units, std::size_t length) {
        return unicode::holds_surrogate(std::span(units, length));
    });
    return !surrogate || raise_encode_error(str);
}

bool convert_other_flag(PyObject* object, bool& flag) {
    const std::optional<bool> numpy_bool = is_numpy_bool_type(Py_TYPE(object));
    if (!numpy_bool) return false;
    if (*numpy_bool) return convert_numpy_bool(object, flag);
    raise_type_mismatch(object, kFlagTarget);
    return false;
}

void prefix_conversion_error(const char* parameter) {
    PyObject* raised = PyErr_GetRaisedException();
    if (raised == nullptr || Py_TYPE(raised) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
        PyErr_SetRaisedException(raised);
        return;
    }
    PyRef original(raised);
    PyRef message(PyUnicode_FromFormat("argument '%s': %S", parameter, original.get()));
    if (!message) return;
    PyRef replacement(PyObject_CallOneArg(PyExc_TypeError, message.get()));
    if (!replacement) return;
    if (PyObject* cause = PyException_GetCause(original.get())) {
        PyException_SetCause(replacement.get(), cause);  // steals the reference
    }
    PyErr_SetRaisedException(replacement.release());
}

}  // namespace quillet::python
