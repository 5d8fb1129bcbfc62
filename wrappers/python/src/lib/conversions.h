// Conversions of bound arguments to plain values, and of plain results to Python objects.
#pragma once

#include <Python.h>

#include <string_view>

namespace quillet::python {

// Target names of the type-mismatch message.
inline constexpr const char* kTextTarget = "str";
inline constexpr const char* kFlagTarget = "bool";
inline constexpr const char* kSequenceTarget = "Sequence";

// Sets TypeError "'{type}' object cannot be converted to '{target}'".
void raise_type_mismatch(PyObject* object, const char* target);

// The UTF-8 form of a str (or subclass), borrowed from the string object: no copy, valid
// while the object lives, embedded NUL bytes included. A lone surrogate propagates the
// interpreter's UnicodeEncodeError.
bool convert_text(PyObject* object, std::string_view& text);

// True, False, or a NumPy boolean scalar (recognised by its type's module and name, without
// importing NumPy). Every other object is refused: no truth test is applied.
bool convert_flag(PyObject* object, bool& flag);

// After a failed conversion of `parameter`: an exact TypeError becomes a new TypeError
// "argument '{parameter}': {message}" that keeps the old one's __cause__; any other error
// is left as it is.
void prefix_conversion_error(const char* parameter);

// The two conversions above with the prefix applied on failure.
bool convert_text_argument(PyObject* object, const char* parameter, std::string_view& text);
bool convert_flag_argument(PyObject* object, const char* parameter, bool& flag);

// An optional flag: `flag` keeps its default when the argument was not given (null).
inline bool convert_optional_flag_argument(PyObject* object, const char* parameter, bool& flag) {
    return object == nullptr || convert_flag_argument(object, parameter, flag);
}

// A new reference to True or False.
inline PyObject* to_python_bool(bool value) noexcept {
    return Py_NewRef(value ? Py_True : Py_False);
}

}  // namespace quillet::python
