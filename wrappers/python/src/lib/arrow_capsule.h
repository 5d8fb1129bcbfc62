// Columns handed over through the Arrow PyCapsule interface (__arrow_c_stream__ or
// __arrow_c_array__): pyarrow arrays and chunked arrays, pandas and polars series, and
// whatever else exports the Arrow C structures.
#pragma once

#include <Python.h>

#include <utility>

#include "lib/py_ref.h"

namespace quillet::python {

// One strong reference to an object of the producer's: its export method, or what that
// returned. Dropping the last reference may run the producer's Python code (a capsule
// destructor written with ctypes or cffi, which releases what nobody took), and that code
// must not start with the call's error set: it would lose it. So the reference is dropped
// with that error set aside.
class ProducerRef {
public:
    ProducerRef() noexcept = default;
    // Takes over a new reference (or null, which owns nothing).
    explicit ProducerRef(PyObject* owned) noexcept : object_(owned) {}
    ProducerRef(const ProducerRef&) = delete;
    ProducerRef& operator=(const ProducerRef&) = delete;
    ProducerRef(ProducerRef&& other) noexcept : object_(other.object_.release()) {}
    ProducerRef& operator=(ProducerRef&& other) noexcept;
    ~ProducerRef() { drop(); }

    PyObject* get() const noexcept { return object_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(object_); }

private:
    void drop() noexcept;

    PyRef object_;
};

// The bound export method of an object that speaks the interface.
struct ArrowExport {
    ProducerRef method;   // null when the object exports nothing
    bool stream = false;  // __arrow_c_stream__ rather than __arrow_c_array__
};

// Looks up the object's export method, a stream first (it carries every chunk of a chunked
// column). False with an error set when the look-up itself fails.
bool find_arrow_export(PyObject* object, ArrowExport& found);

// Calls the export method and checks every item of the column, chunk by chunk, into a new
// list of True, False and None (for a null). Every structure received is released through
// its own release callback on every path. A column that is not of strings is a TypeError
// naming its type; a malformed array a ValueError; a length whose verdicts cannot be held a
// MemoryError; a failure of the producer's stream a RuntimeError carrying its message, or the
// Python error the producer left set. Returns null with the error set on failure.
PyObject* check_arrow_column(const ArrowExport& source, bool allow_smtputf8);

}  // namespace quillet::python
