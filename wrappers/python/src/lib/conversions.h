// Conversions of bound arguments to plain values, and of plain results to Python objects.
#pragma once

#include <Python.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "lib/fast_is_valid.h"

namespace quillet::python {

// Target names of the type-mismatch message.
inline constexpr const char* kTextTarget = "str";
inline constexpr const char* kFlagTarget = "bool";
inline constexpr const char* kSequenceTarget = "Sequence";

// Sets TypeError "'{type}' object cannot be converted to '{target}'".
void raise_type_mismatch(PyObject* object, const char* target);

// The characters of a str (or subclass) whose characters are all ASCII, where they lie.
inline std::string_view ascii_characters(PyObject* str) noexcept {
    return {static_cast<const char*>(PyUnicode_DATA(str)),
            static_cast<std::size_t>(PyUnicode_GET_LENGTH(str))};
}

// The same for a str known to be stored compact and plain ASCII (PyUnicode_IS_COMPACT_ASCII,
// as every exact str of ASCII characters is): they lie right after its header.
inline std::string_view compact_ascii_characters(PyObject* str) noexcept {
    return {reinterpret_cast<const char*>(reinterpret_cast<PyASCIIObject*>(str) + 1),
            static_cast<std::size_t>(PyUnicode_GET_LENGTH(str))};
}

// Calls `visit` with the code units of a str, typed by their width, and their count.
template <class Visit>
auto visit_code_units(PyObject* str, Visit&& visit) {
    const void* data = PyUnicode_DATA(str);
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    switch (PyUnicode_KIND(str)) {
        case PyUnicode_1BYTE_KIND: return visit(static_cast<const Py_UCS1*>(data), length);
        case PyUnicode_2BYTE_KIND: return visit(static_cast<const Py_UCS2*>(data), length);
        default: return visit(static_cast<const Py_UCS4*>(data), length);
    }
}

// A str (or subclass) can be read as a text; anything else is the type-mismatch error.
inline bool check_text_object(PyObject* object) {
    if (PyUnicode_Check(object)) return true;
    raise_type_mismatch(object, kTextTarget);
    return false;
}

// For a str that is not plain ASCII and is answered without its UTF-8 form: false with the
// interpreter's UnicodeEncodeError when it holds a lone surrogate, as its encoding would be.
bool check_encodable(PyObject* str);

// Sets the UnicodeEncodeError of a str known to hold a lone surrogate and returns false. The
// interpreter's own encoder raises exactly the error a lone surrogate always raised, and it
// builds a separate bytes object, so nothing is cached in the string.
bool raise_encode_error(PyObject* str);

// The fast check of a str that is not plain ASCII, from its code units: the answer for its
// UTF-8 form, which is never written; nothing when it holds a lone surrogate and so has no
// such form (raise_encode_error then gives the interpreter's error).
inline std::optional<bool> fast_is_valid_str(PyObject* str, bool allow_smtputf8) {
    return visit_code_units(str, [allow_smtputf8](const auto* units, std::size_t length) {
        return fast_is_valid_code_units(std::span(units, length), allow_smtputf8);
    });
}

// True, False, or a NumPy boolean scalar (recognised by its type's module and name, without
// importing NumPy). Every other object is refused: no truth test is applied.
bool convert_other_flag(PyObject* object, bool& flag);
inline bool convert_flag(PyObject* object, bool& flag) {
    if (object == Py_True || object == Py_False) {
        flag = object == Py_True;
        return true;
    }
    return convert_other_flag(object, flag);
}

// After a failed conversion of `parameter`: an exact TypeError becomes a new TypeError
// "argument '{parameter}': {message}" that keeps the old one's __cause__; any other error
// is left as it is.
void prefix_conversion_error(const char* parameter);

// The conversions above with the prefix "argument '{parameter}': " applied on failure.
inline bool check_text_argument(PyObject* object, const char* parameter) {
    if (check_text_object(object)) return true;
    prefix_conversion_error(parameter);
    return false;
}
inline bool convert_flag_argument(PyObject* object, const char* parameter, bool& flag) {
    if (convert_flag(object, flag)) return true;
    prefix_conversion_error(parameter);
    return false;
}

// An optional flag: `flag` keeps its default when the argument was not given (null).
inline bool convert_optional_flag_argument(PyObject* object, const char* parameter, bool& flag) {
    return object == nullptr || convert_flag_argument(object, parameter, flag);
}

// The conversion of an optional flag that cannot fail: absent (`flag` keeps its default),
// True or False. False for any other object, whose conversion may fail.
inline bool take_plain_optional_flag(PyObject* object, bool& flag) noexcept {
    if (object == nullptr) return true;
    if (object != Py_True && object != Py_False) return false;
    flag = object == Py_True;
    return true;
}

// A new reference to True or False.
inline PyObject* to_python_bool(bool value) noexcept {
    return Py_NewRef(value ? Py_True : Py_False);
}

}  // namespace quillet::python
