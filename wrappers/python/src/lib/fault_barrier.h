// The fault barrier around every routine the interpreter calls in this module. A broken
// invariant (a C++ exception escaping the body) becomes the module's internal-fault
// exception, derived from BaseException, instead of a crash. Exhaustion of memory ends the
// process, except in allocations sized by a caller's claim (allocating_as_claimed).
#pragma once

#include <Python.h>

#include <new>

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

// Runs `body`, which returns false with an error set on failure, when its allocations are
// sized by what a caller's object claims: the items of a sequence, the length of an Arrow
// array or dictionary. std::bad_alloc there means the claim cannot be met, not that the
// process ran out of memory, so it becomes MemoryError instead of ending the process.
template <class Body>
bool allocating_as_claimed(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return false;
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
