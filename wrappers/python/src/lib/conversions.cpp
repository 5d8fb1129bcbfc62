#include "lib/conversions.h"

#include <string_view>

#include "lib/py_ref.h"

namespace quillet::python {
namespace {

bool has_text(PyObject* object, std::string_view expected) {
    if (object == nullptr || !PyUnicode_Check(object)) return false;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(object, &size);
    if (text == nullptr) {
        PyErr_Clear();
        return false;
    }
    return std::string_view(text, static_cast<std::size_t>(size)) == expected;
}

// NumPy's boolean scalar type is "numpy.bool_" (NumPy 1) or "numpy.bool" (NumPy 2).
bool is_numpy_bool_type(PyTypeObject* type) {
    PyRef module(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
    if (!has_text(module.get(), "numpy")) {
        PyErr_Clear();
        return false;
    }
    PyRef name(PyType_GetName(type));
    if (!name) {
        PyErr_Clear();
        return false;
    }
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

bool convert_text(PyObject* object, std::string_view& text) {
    if (!PyUnicode_Check(object)) {
        raise_type_mismatch(object, kTextTarget);
        return false;
    }
    // A compact ASCII string is its own UTF-8 form; reading it directly saves a call on the
    // path every typical address takes.
    if (PyUnicode_IS_COMPACT_ASCII(object)) {
        text = std::string_view(static_cast<const char*>(PyUnicode_DATA(object)),
                                static_cast<std::size_t>(PyUnicode_GET_LENGTH(object)));
        return true;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data == nullptr) return false;
    text = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

bool convert_flag(PyObject* object, bool& flag) {
    if (object == Py_True || object == Py_False) {
        flag = object == Py_True;
        return true;
    }
    if (is_numpy_bool_type(Py_TYPE(object))) return convert_numpy_bool(object, flag);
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

bool convert_text_argument(PyObject* object, const char* parameter, std::string_view& text) {
    if (convert_text(object, text)) return true;
    prefix_conversion_error(parameter);
    return false;
}

bool convert_flag_argument(PyObject* object, const char* parameter, bool& flag) {
    if (convert_flag(object, flag)) return true;
    prefix_conversion_error(parameter);
    return false;
}

}  // namespace quillet::python
