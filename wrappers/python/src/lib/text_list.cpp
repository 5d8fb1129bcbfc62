#include "lib/text_list.h"

#include <algorithm>
#include <string_view>

#include "lib/conversions.h"
#include "lib/py_ref.h"

namespace quillet::python {
namespace {

constexpr Py_ssize_t kMaxReservedTexts = Py_ssize_t{1} << 16;

}  // namespace

bool convert_text_list(PyObject* object, TextList& list) {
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
    // The length is only a hint: an error asking for it is dropped, and a sequence's own
    // __len__ may claim more items than memory could hold, so room for at most
    // kMaxReservedTexts is taken up front; the list grows past that as items arrive. An exact
    // list or tuple holds its items already, so its length is trusted.
    const Py_ssize_t length = PySequence_Size(object);
    if (length < 0) {
        PyErr_Clear();
    } else if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) {
        list.texts.reserve(static_cast<std::size_t>(length));
    } else {
        list.texts.reserve(static_cast<std::size_t>(std::min(length, kMaxReservedTexts)));
    }
    PyRef iterator(PyObject_GetIter(object));
    if (!iterator) return false;
    while (PyRef item{PyIter_Next(iterator.get())}) {
        PyObject* str = item.get();
        if (!check_text_object(str)) return false;
        if (PyUnicode_IS_ASCII(str)) {
            list.texts.emplace_back(list.copies.copy(ascii_characters(str)));
            continue;
        }
        if (!check_encodable(str)) return false;
        visit_code_units(str, [&list](const auto* units, std::size_t count) {
            list.texts.emplace_back(list.copies.copy(units, count));
        });
    }
    return !PyErr_Occurred();
}

}  // namespace quillet::python
