#include "lib/conversions.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "internal_fault.h"
#include "lib/py_ref.h"

namespace quillet::python {
namespace {

// Compares in place: asking for the UTF-8 form would leave it cached in the string.
bool has_text(PyObject* object, std::string_view expected) {
    return object != nullptr && PyUnicode_Check(object) && PyUnicode_IS_ASCII(object) &&
           ascii_characters(object) == expected;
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

// Bytes of the UTF-8 form of `length` code units; `surrogate` is set when one of them is a
// lone surrogate (U+D800 to U+DFFF), which has no UTF-8 form. Counted in 32-bit blocks, so
// the loop runs as wide vector operations over very long strings.
template <class Unit>
std::size_t utf8_size(const Unit* units, std::size_t length, bool& surrogate) noexcept {
    constexpr std::size_t kBlock = std::size_t{1} << 16;  // at most 3 extra bytes per unit
    std::size_t size = length;
    std::uint32_t seen_surrogate = 0;
    for (std::size_t start = 0; start < length; start += kBlock) {
        const std::size_t end = std::min(length, start + kBlock);
        std::uint32_t extra = 0;
        for (std::size_t i = start; i < end; ++i) {
            const std::uint32_t c = units[i];
            extra += (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
            seen_surrogate |= (c & 0xFFFFF800) == 0xD800;
        }
        size += extra;
    }
    surrogate = seen_surrogate != 0;
    return size;
}

// Writes the UTF-8 form of code units that hold no lone surrogate: utf8_size bytes.
template <class Unit>
void write_utf8(const Unit* units, std::size_t length, char* out) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t c = units[i];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

// The interpreter's own encoder raises exactly the error a lone surrogate always raised, and
// it builds a separate bytes object, so nothing is cached in the string.
bool raise_encode_error(PyObject* str) {
    PyRef encoded(PyUnicode_AsUTF8String(str));
    if (encoded) throw InternalFault("a str holding a lone surrogate was encoded");
    return false;
}

// The shape of a str that is not plain ASCII, read from its own characters.
bool measure_non_ascii(PyObject* str, TextShape& shape) {
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    const void* data = PyUnicode_DATA(str);
    std::size_t size = 0;
    bool surrogate = false;
    switch (PyUnicode_KIND(str)) {
        case PyUnicode_1BYTE_KIND:
            size = utf8_size(static_cast<const Py_UCS1*>(data), length, surrogate);
            break;
        case PyUnicode_2BYTE_KIND:
            size = utf8_size(static_cast<const Py_UCS2*>(data), length, surrogate);
            break;
        default: size = utf8_size(static_cast<const Py_UCS4*>(data), length, surrogate); break;
    }
    if (surrogate) return raise_encode_error(str);
    shape = {false, size};
    return true;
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

char* Utf8Scratch::room(std::size_t size) {
    if (size <= kInlineSize) return inline_;
    if (size > heap_size_) {
        heap_ = std::make_unique_for_overwrite<char[]>(size);
        heap_size_ = size;
    }
    return heap_.get();
}

std::string_view encode_utf8(PyObject* str, const TextShape& shape, Utf8Scratch& scratch) {
    char* out = scratch.room(shape.utf8_size);
    const void* data = PyUnicode_DATA(str);
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    switch (PyUnicode_KIND(str)) {
        case PyUnicode_1BYTE_KIND:
            write_utf8(static_cast<const Py_UCS1*>(data), length, out);
            break;
        case PyUnicode_2BYTE_KIND:
            write_utf8(static_cast<const Py_UCS2*>(data), length, out);
            break;
        default: write_utf8(static_cast<const Py_UCS4*>(data), length, out); break;
    }
    return std::string_view(out, shape.utf8_size);
}

bool measure_other_text(PyObject* object, TextShape& shape) {
    if (!PyUnicode_Check(object)) {
        raise_type_mismatch(object, kTextTarget);
        return false;
    }
    if (PyUnicode_IS_ASCII(object)) {  // a subclass instance
        shape = {true, static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))};
        return true;
    }
    return measure_non_ascii(object, shape);
}

bool convert_text(PyObject* object, Utf8Scratch& scratch, std::string_view& text) {
    TextShape shape{};
    if (!measure_text_object(object, shape)) return false;
    text = shape.ascii ? ascii_characters(object) : encode_utf8(object, shape, scratch);
    return true;
}

bool convert_other_flag(PyObject* object, bool& flag) {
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

}  // namespace quillet::python
