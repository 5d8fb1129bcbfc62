// Conversions of bound arguments to plain values, and of plain results to Python objects.
#pragma once

#include <Python.h>

#include <cstddef>
#include <memory>
#include <string_view>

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

// Room for the UTF-8 form of one str that is not plain ASCII: on the stack up to
// kInlineSize bytes, on the heap beyond. One scratch serves many conversions in turn; each
// one overwrites the text of the one before.
class Utf8Scratch {
public:
    static constexpr std::size_t kInlineSize = 512;

    Utf8Scratch() noexcept {}
    Utf8Scratch(const Utf8Scratch&) = delete;
    Utf8Scratch& operator=(const Utf8Scratch&) = delete;

    // `size` writable bytes, valid until the next call.
    char* room(std::size_t size);

private:
    std::unique_ptr<char[]> heap_;
    std::size_t heap_size_ = 0;
    char inline_[kInlineSize];
};

// What a str tells about its UTF-8 form without being encoded.
struct TextShape {
    bool ascii;             // every character below U+0080: the characters are the UTF-8 form
    std::size_t utf8_size;  // bytes of the UTF-8 form
};

// Encodes a str measured as not plain ASCII into `scratch`: shape.utf8_size bytes.
std::string_view encode_utf8(PyObject* str, const TextShape& shape, Utf8Scratch& scratch);

// The shape of any object: anything but a str (or subclass) is the type-mismatch error, and a
// lone surrogate, which has no UTF-8 form, the interpreter's UnicodeEncodeError. Plain ASCII,
// the shape of every typical address, is measured inline.
bool measure_other_text(PyObject* object, TextShape& shape);
inline bool measure_text_object(PyObject* object, TextShape& shape) {
    if (PyUnicode_Check(object) && PyUnicode_IS_ASCII(object)) {
        shape = {true, static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))};
        return true;
    }
    return measure_other_text(object, shape);
}

// Encodes into a scratch buffer of its own, out of line: the buffer then takes no room in
// the frame of a caller that reads plain ASCII.
template <class Use>
[[gnu::noinline]] auto use_encoded(PyObject* str, const TextShape& shape, Use& use) {
    Utf8Scratch scratch;
    return use(encode_utf8(str, shape, scratch));
}

// Calls `use` with the UTF-8 form of a measured str and returns what it returns: plain ASCII
// is read in place, other text encoded for the length of the call.
template <class Use>
auto with_utf8_form(PyObject* str, const TextShape& shape, Use&& use) {
    return shape.ascii ? use(ascii_characters(str)) : use_encoded(str, shape, use);
}

// The UTF-8 form of a str (or subclass), embedded NUL bytes included, for a caller that
// keeps it in a view: plain ASCII is read in place, other text encoded into `scratch`, so the
// view lives as long as the string, or until the scratch's next use, whichever ends first.
// The interpreter's own UTF-8 form is never asked for, since it would stay cached inside the
// caller's string for the rest of its life.
//
// (The scratch parameter is new; a caller that used to write convert_text(object, text)
// declares one Utf8Scratch beside its view, one per loop rather than one per item.)
bool convert_text(PyObject* object, Utf8Scratch& scratch, std::string_view& text);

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
inline bool measure_text_argument(PyObject* object, const char* parameter, TextShape& shape) {
    if (measure_text_object(object, shape)) return true;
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

// A new reference to True or False.
inline PyObject* to_python_bool(bool value) noexcept {
    return Py_NewRef(value ? Py_True : Py_False);
}

}  // namespace quillet::python
