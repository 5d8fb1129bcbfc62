#include "lib/verdict_list.h"

#include <cstring>

#include "lib/batch_check.h"

namespace quillet::python {
namespace {

PyObject* verdict_object(std::uint8_t verdict) {
    return Py_NewRef(verdict == kValid ? Py_True : verdict == kInvalid ? Py_False : Py_None);
}

PyObject** items_of(PyObject* list) { return reinterpret_cast<PyListObject*>(list)->ob_item; }

}  // namespace

// Untracked by the garbage collector while its items are bytes: a collection started by
// anything allocated meanwhile (an exception for a wrong item, say) would visit them as
// objects.
VerdictList::VerdictList(Py_ssize_t size) : list_(PyList_New(size)) {
    if (list_) PyObject_GC_UnTrack(list_.get());
}

VerdictList::~VerdictList() {
    if (list_ && PyList_GET_SIZE(list_.get()) > 0) {
        std::memset(items_of(list_.get()), 0,
                    static_cast<std::size_t>(PyList_GET_SIZE(list_.get())) * sizeof(PyObject*));
    }
}

std::span<std::uint8_t> VerdictList::verdicts() noexcept {
    const auto size = static_cast<std::size_t>(PyList_GET_SIZE(list_.get()));
    return {reinterpret_cast<std::uint8_t*>(items_of(list_.get())), size};
}

PyObject* VerdictList::finish() noexcept {
    PyObject** items = items_of(list_.get());
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(items);
    // Back to front: item i covers bytes 8i to 8i+7, all past the verdicts 0..i-1 still to
    // be read, and verdict i itself is read before item i is written.
    for (Py_ssize_t i = PyList_GET_SIZE(list_.get()) - 1; i >= 0; --i) {
        items[i] = verdict_object(bytes[i]);
    }
    PyObject_GC_Track(list_.get());
    return list_.release();
}

PyObject* to_python_list(std::span<const std::uint8_t> verdicts) {
    PyRef list(PyList_New(static_cast<Py_ssize_t>(verdicts.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), verdict_object(verdicts[i]));
    }
    return list.release();
}

}  // namespace quillet::python
