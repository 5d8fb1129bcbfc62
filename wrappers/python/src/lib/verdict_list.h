// The result list of batch_is_valid, built in its own storage: the verdict bytes are written
// to the front of the list's item array, then widened in place into True, False and None, so
// no separate array of verdicts is ever allocated.
#pragma once

#include <Python.h>

#include <cstdint>
#include <span>

#include "lib/py_ref.h"

namespace quillet::python {

class VerdictList {
public:
    // A list of `size` items (null with an error set when it cannot be made); its item
    // storage lends room for `size` verdict bytes until finish or the destructor.
    explicit VerdictList(Py_ssize_t size);
    // A list whose verdicts were never finished is emptied before it goes, so that no byte
    // is ever taken for an object.
    ~VerdictList();
    VerdictList(const VerdictList&) = delete;
    VerdictList& operator=(const VerdictList&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(list_); }
    std::span<std::uint8_t> verdicts() noexcept;
    // Widens every verdict into its object and hands the list over.
    PyObject* finish() noexcept;

private:
    PyRef list_;
};

// The list of a finished array of verdicts (the copies path, which has its verdicts
// before it makes the list).
PyObject* to_python_list(std::span<const std::uint8_t> verdicts);

}  // namespace quillet::python
