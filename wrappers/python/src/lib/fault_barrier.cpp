/*
 * Turns the C++ exception being handled into a pending Python error of one lazily created, cached
 * type, and ends the process when memory runs out or the error cannot be built.
 */
#include "lib/fault_barrier.h"

#include <exception>
#include <new>

#include "lib/py_ref.h"

namespace quillet::python {
namespace {

// Created on first need, under the interpreter lock, and kept until released.
PyObject* fault_type = nullptr;

// The result is borrowed from the cache; after a failed creation it is null and the next call
// tries again.
PyObject* internal_fault_type() noexcept {
    if (fault_type == nullptr) {
        fault_type = PyErr_NewExceptionWithDoc(
            "quillet.InternalFault",
            "A broken internal invariant of quillet. Derived from BaseException so that "
            "handlers for Exception do not swallow it; please report it.",
            PyExc_BaseException, nullptr);
    }
    return fault_type;
}

}  // namespace

void raise_internal_fault(const char* description) noexcept {
    PyObject* type = internal_fault_type();
    if (type == nullptr) Py_FatalError("quillet: cannot create the internal-fault exception type");
    PyRef text(PyUnicode_FromString(description));
    if (!text) Py_FatalError("quillet: cannot report an internal fault");
    // Takes its own references, so `text` can drop its one on return.
    PyErr_SetObject(type, text.get());
}

void release_internal_fault_type() noexcept { Py_CLEAR(fault_type); }

void raise_internal_fault_from_current() noexcept {
    try {
        // Rethrows the current exception to sort it by type; std::bad_alloc is caught before its
        // base, std::exception, which would otherwise take it.
        throw;
    } catch (const std::bad_alloc&) {
        Py_FatalError("quillet: out of memory");
    } catch (const std::exception& fault) {
        raise_internal_fault(fault.what());
    } catch (...) {
        raise_internal_fault("unknown internal fault");
    }
}

}  // namespace quillet::python
