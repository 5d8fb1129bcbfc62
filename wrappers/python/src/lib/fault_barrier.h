// The fault barrier around every routine the interpreter calls in this module. A broken
// invariant (a C++ exception escaping the body) becomes the module's internal-fault
// exception, derived from BaseException, instead of a crash. Exhaustion of memory ends the
// process.
#pragma once

#include <Python.h>

namespace quillet::python {

// Sets the internal-fault exception for the exception being handled. Call only inside a
// catch block.
void raise_internal_fault_from_current() noexcept;

// Sets the internal-fault exception with `description` as its single argument.
void raise_internal_fault(const char* description) noexcept;

// Drops the internal-fault exception type, which belongs to the interpreter that created it;
// the next fault creates another.
void release_internal_fault_type() noexcept;

// Runs `body`, which returns a new reference or null with an error set. A fault turns into
// the internal-fault exception and null.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raise_internal_fault_from_current();
        return nullptr;
    }
}

// For deallocation, which cannot fail: a fault is reported as unraisable.
template <class Body>
void guarded_dealloc(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        raise_internal_fault_from_current();
        PyErr_WriteUnraisable(nullptr);
    }
}

}  // namespace quillet::python
