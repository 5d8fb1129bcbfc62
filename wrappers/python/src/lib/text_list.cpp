#include "lib/text_list.h"

#include <string_view>

#include "lib/conversions.h"
#include "lib/py_ref.h"

namespace quillet::python {

bool convert_text_list(PyObject* object, TextArena& texts) {
    // A str is a sequence of one-character strings; checking those one by one is never
    // what the caller meant.
    if (PyUnicode_Check(object)) {
        PyErr_SetString(PyExc_TypeError,
                        "a str cannot be converted to a list of addresses; pass a list or tuple "
                        "of str");
        return false;
    }
    if (!PySequence_Check(object)) {
        raise_type_mismatch(object, kSequenceTarget);
        return false;
    }
    const Py_ssize_t length = PySequence_Size(object);
    if (length >= 0) {
        texts.reserve(static_cast<std::size_t>(length));
    } else {
        PyErr_Clear();  // the length is only a hint
    }
    // An exact list or tuple is read in place: its iterator would hand out the same items in
    // the same order, and no Python code runs between two items that could change it.
    if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) {
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(object); ++i) {
            std::string_view text;
            if (!convert_text(PySequence_Fast_GET_ITEM(object, i), text)) return false;
            texts.append(text);
        }
        return true;
    }
    PyRef iterator(PyObject_GetIter(object));
    if (!iterator) return false;
    while (PyRef item{PyIter_Next(iterator.get())}) {
        std::string_view text;
        if (!convert_text(item.get(), text)) return false;
        texts.append(text);
    }
    return !PyErr_Occurred();
}

}  // namespace quillet::python
