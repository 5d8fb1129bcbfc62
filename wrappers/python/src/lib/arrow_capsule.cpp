#include "lib/arrow_capsule.h"

#include <cstring>
#include <optional>
#include <string>

#include "lib/arrow_c_abi.h"
#include "lib/arrow_column.h"
#include "lib/conversions.h"
#include "lib/fault_barrier.h"
#include "lib/py_ref.h"
#include "lib/verdict_list.h"

namespace quillet::python {
namespace {

// Runs `code`, which may run a producer's Python code (a release callback, a capsule
// destructor), with the call's pending error set aside: Python code must not start with an
// exception set, and would clear it. An error that code leaves has no caller to go to.
template <class Code>
void with_error_set_aside(Code&& code) noexcept {
    PyObject* pending = PyErr_GetRaisedException();
    code();
    if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
    if (pending != nullptr) PyErr_SetRaisedException(pending);
}

// Sole owner of one Arrow structure, taken out of a capsule or filled by a stream: calls its
// release callback exactly once, on whatever path the call leaves by.
template <class Struct>
class ArrowOwned {
public:
    ArrowOwned() noexcept { std::memset(&value_, 0, sizeof value_); }
    ArrowOwned(const ArrowOwned&) = delete;
    ArrowOwned& operator=(const ArrowOwned&) = delete;
    // A producer's release may run Python code (pyarrow drops its Python objects there).
    ~ArrowOwned() {
        if (value_.release == nullptr) return;
        with_error_set_aside([this] { value_.release(&value_); });
    }

    Struct* get() noexcept { return &value_; }
    bool released() const noexcept { return value_.release == nullptr; }
    // After a producer's call that failed: what it left in the structure is not its to
    // release, so nothing is.
    void forget() noexcept { value_.release = nullptr; }

    // Moves the structure out of `capsule`, which keeps a released shell: the capsule's own
    // destructor then has nothing left to release.
    bool take_from(PyObject* capsule, const char* name, const char* method) {
        if (!PyCapsule_IsValid(capsule, name)) {
            PyErr_Format(PyExc_TypeError, "argument 'emails': %s returned no '%s' capsule", method,
                         name);
            return false;
        }
        auto* source = static_cast<Struct*>(PyCapsule_GetPointer(capsule, name));
        if (source == nullptr) return false;
        value_ = *source;
        source->release = nullptr;
        if (released()) {
            PyErr_Format(PyExc_ValueError,
                         "argument 'emails': %s returned an already released '%s'", method, name);
            return false;
        }
        return true;
    }

private:
    Struct value_;
};

std::optional<ArrowStringColumn> read_column(ArrowSchema& schema) {
    std::string refusal;
    std::optional<ArrowStringColumn> column = read_string_column(schema, refusal);
    if (!column) PyErr_Format(PyExc_TypeError, "argument 'emails': %s", refusal.c_str());
    return column;
}

// The verdicts of every chunk so far, in one list. The first chunk's list becomes the
// result; each later one is appended to it and dropped, so besides the result only one
// chunk's list exists at a time.
class ColumnVerdicts {
public:
    bool add(const ArrowStringColumn& column, const ArrowArray& array, bool allow_smtputf8) {
        if (array.length < 0 || array.length > PY_SSIZE_T_MAX / Py_ssize_t{sizeof(PyObject*)}) {
            return malformed("length out of range");
        }
        VerdictList chunk(static_cast<Py_ssize_t>(array.length));
        if (!chunk) return false;
        std::string fault;
        const bool checked = allocating_as_claimed([&] {
            return check_arrow_chunk(column, array, allow_smtputf8, chunk.verdicts(), fault) ||
                   malformed(fault);
        });
        if (!checked) return false;
        PyRef finished(chunk.finish());
        if (!result_) {
            result_ = std::move(finished);
            return true;
        }
        const Py_ssize_t end = PyList_GET_SIZE(result_.get());
        return PyList_SetSlice(result_.get(), end, end, finished.get()) == 0;
    }

    // The result, an empty list for a column without chunks.
    PyObject* release() { return result_ ? result_.release() : PyList_New(0); }

private:
    static bool malformed(const std::string& fault) {
        PyErr_Format(PyExc_ValueError, "argument 'emails': malformed Arrow array: %s",
                     fault.c_str());
        return false;
    }

    PyRef result_;
};

// A producer that ran Python code may have left that code's error; otherwise the stream's
// own description of the failure is all there is.
PyObject* stream_failed(ArrowArrayStream* stream, int code, const char* step) {
    if (PyErr_Occurred()) return nullptr;
    const char* message =
        stream->get_last_error != nullptr ? stream->get_last_error(stream) : nullptr;
    PyErr_Format(PyExc_RuntimeError, "the Arrow stream failed to give its %s (error %d): %s", step,
                 code, message != nullptr ? message : "no description");
    return nullptr;
}

PyObject* check_stream(PyObject* capsule, bool allow_smtputf8) {
    ArrowOwned<ArrowArrayStream> stream;
    if (!stream.take_from(capsule, "arrow_array_stream", "__arrow_c_stream__")) {
        return nullptr;
    }
    ArrowArrayStream* source = stream.get();
    if (source->get_schema == nullptr || source->get_next == nullptr) {
        PyErr_SetString(PyExc_ValueError, "argument 'emails': the Arrow stream has no callbacks");
        return nullptr;
    }
    ArrowOwned<ArrowSchema> schema;
    if (const int code = source->get_schema(source, schema.get())) {
        schema.forget();
        return stream_failed(source, code, "schema");
    }
    const std::optional<ArrowStringColumn> column = read_column(*schema.get());
    if (!column) return nullptr;
    // One chunk at a time: each is released before the next is asked for.
    ColumnVerdicts verdicts;
    for (;;) {
        ArrowOwned<ArrowArray> chunk;
        if (const int code = source->get_next(source, chunk.get())) {
            chunk.forget();
            return stream_failed(source, code, "next chunk");
        }
        if (chunk.released()) return verdicts.release();
        if (!verdicts.add(*column, *chunk.get(), allow_smtputf8)) return nullptr;
        // A long column can be interrupted between chunks.
        if (PyErr_CheckSignals() < 0) return nullptr;
    }
}

PyObject* check_array(PyObject* capsules, bool allow_smtputf8) {
    if (!PyTuple_Check(capsules) || PyTuple_GET_SIZE(capsules) != 2) {
        PyErr_SetString(PyExc_TypeError,
                        "argument 'emails': __arrow_c_array__ returned no (schema, array) pair");
        return nullptr;
    }
    // A capsule left untaken after a failure still releases its structure when dropped.
    ArrowOwned<ArrowSchema> schema;
    ArrowOwned<ArrowArray> array;
    if (!schema.take_from(PyTuple_GET_ITEM(capsules, 0), "arrow_schema", "__arrow_c_array__") ||
        !array.take_from(PyTuple_GET_ITEM(capsules, 1), "arrow_array", "__arrow_c_array__")) {
        return nullptr;
    }
    const std::optional<ArrowStringColumn> column = read_column(*schema.get());
    ColumnVerdicts verdicts;
    if (!column || !verdicts.add(*column, *array.get(), allow_smtputf8)) return nullptr;
    return verdicts.release();
}

}  // namespace

ProducerRef& ProducerRef::operator=(ProducerRef&& other) noexcept {
    if (this != &other) {
        drop();
        object_ = std::move(other.object_);
    }
    return *this;
}

void ProducerRef::drop() noexcept {
    if (object_) with_error_set_aside([this] { object_ = PyRef(); });
}

bool find_arrow_export(PyObject* object, ArrowExport& found) {
    for (const bool stream : {true, false}) {
        const char* name = stream ? "__arrow_c_stream__" : "__arrow_c_array__";
        ProducerRef method(PyObject_GetAttrString(object, name));
        if (method) {
            found = {std::move(method), stream};
            return true;
        }
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
    }
    return true;
}

PyObject* check_arrow_column(const ArrowExport& source, bool allow_smtputf8) {
    ProducerRef exported(PyObject_CallNoArgs(source.method.get()));
    if (!exported) {
        // Like every other TypeError of converting `emails` (a sequence's own included),
        // one from the export call, such as an attribute that cannot be called, names the
        // argument.
        prefix_conversion_error("emails");
        return nullptr;
    }
    return source.stream ? check_stream(exported.get(), allow_smtputf8)
                         : check_array(exported.get(), allow_smtputf8);
}

}  // namespace quillet::python
