// The module object: creation, registration of its attributes, and interpreter identity.
#include <Python.h>

#include <atomic>
#include <cstdint>

#include "internal_fault.h"
#include "lib/email_validator_type.h"
#include "lib/entry_points.h"
#include "lib/fault_barrier.h"
#include "lib/py_ref.h"
#include "lib/validated_email_type.h"

namespace quillet::python {
namespace {

constexpr const char* kVersion = QUILLET_VERSION;  // from pyproject.toml, through CMake

void release_module(void* module);

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "quillet",        // m_name
    "tarnel module",  // m_doc
    0,                // m_size
    nullptr,          // m_methods: functions are added as attributes after creation
    nullptr,          // m_slots
    nullptr,          // m_traverse
    nullptr,          // m_clear
    release_module,   // m_free
};

// Process-wide state, created under the interpreter lock. All of it belongs to the interpreter
// recorded here, and is released with that interpreter's module object.
std::atomic<std::int64_t> importing_interpreter{-1};
// Borrowed: the importing interpreter holds the module for as long as it lives. A strong
// reference here would keep alive the module of an import the interpreter refused after
// this function returned (a sub-interpreter that admits no single-phase module), so the
// record would never be released.
PyObject* module_object = nullptr;
PyObject* all_name_object = nullptr;
PyObject* name_name_object = nullptr;

PyObject* interned(PyObject*& slot, const char* text) {
    if (slot == nullptr) slot = PyUnicode_InternFromString(text);
    return slot;
}

PyObject* all_name() { return interned(all_name_object, "__all__"); }

PyObject* name_name() { return interned(name_name_object, "__name__"); }

// Everything made for the recorded interpreter goes, and the next interpreter to import wins
// the record.
void release_interpreter_state() {
    module_object = nullptr;
    Py_CLEAR(all_name_object);
    Py_CLEAR(name_name_object);
    release_validated_email_type();
    release_email_validator_type();
    release_internal_fault_type();
    importing_interpreter.store(-1);
}

// The module object of the recorded interpreter is going: its import was refused, or the
// interpreter ends.
void release_module(void* module) {
    if (module == module_object) release_interpreter_state();
}

// Appends `name` to the module's __all__ (created on first use) and sets the attribute.
bool add_to_module(PyObject* module, PyObject* name, PyObject* value) {
    PyObject* all_key = all_name();
    if (all_key == nullptr) return false;
    PyRef all(PyObject_GetAttr(module, all_key));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        all = PyRef(PyList_New(0));
        if (!all || PyObject_SetAttr(module, all_key, all.get()) < 0) return false;
    }
    if (!PyList_Check(all.get())) {
        PyErr_SetString(PyExc_TypeError, "the module's __all__ is not a list");
        return false;
    }
    if (PyList_Append(all.get(), name) < 0) throw InternalFault("cannot append to __all__");
    return PyObject_SetAttr(module, name, value) == 0;
}

bool add_function(PyObject* module, PyMethodDef& method) {
    PyRef module_name(PyModule_GetNameObject(module));
    if (!module_name) return false;
    PyRef function(PyCMethod_New(&method, module, module_name.get(), nullptr));
    if (!function) return false;
    PyObject* name_key = name_name();
    if (name_key == nullptr) return false;
    PyRef name(PyObject_GetAttr(function.get(), name_key));
    return name && add_to_module(module, name.get(), function.get());
}

bool add_type(PyObject* module, PyObject* type, const char* name) {
    if (type == nullptr) return false;
    PyRef key(PyUnicode_FromString(name));
    return key && add_to_module(module, key.get(), type);
}

bool register_attributes(PyObject* module) {
    if (!add_type(module, validated_email_type(), "ValidatedEmail") ||
        !add_type(module, email_validator_type(), "EmailValidator")) {
        return false;
    }
    for (PyMethodDef* method : {&validate_email_method, &is_valid_method, &is_valid_ultra_method,
                                &batch_is_valid_method}) {
        if (!add_function(module, *method)) return false;
    }
    PyRef version_name(PyUnicode_FromString("__version__"));
    PyRef version(PyUnicode_FromString(kVersion));
    return version_name && version && add_to_module(module, version_name.get(), version.get());
}

// Python 3.12 calls the init function of a single-phase module even in an interpreter that
// admits none (an isolated sub-interpreter), and refuses the module only after it returns.
// The refused module lives on in a reference cycle (its functions' __self__) until that
// interpreter next collects, holding the interpreter record all the while; so an import
// there claims nothing and fails first, with the interpreter's own message. From 3.13 on,
// such an import runs the init function in the main interpreter, whose module is kept.
bool interpreter_refuses_single_phase_modules() {
#if PY_VERSION_HEX < 0x030D0000
    if (_PyInterpreterState_HasFeature(PyInterpreterState_Get(),
                                       Py_RTFLAGS_MULTI_INTERP_EXTENSIONS)) {
        PyErr_SetString(PyExc_ImportError,
                        "module quillet does not support loading in subinterpreters");
        return true;
    }
#endif
    return false;
}

PyObject* create_module() {
    if (interpreter_refuses_single_phase_modules()) return nullptr;
    const std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current == -1) return nullptr;
    std::int64_t recorded = -1;
    if (!importing_interpreter.compare_exchange_strong(recorded, current) && recorded != current) {
        PyErr_SetString(PyExc_ImportError,
                        "quillet does not support sub-interpreters: it is already imported "
                        "by another interpreter of this process");
        return nullptr;
    }
    // A later import in the same interpreter gets the very same module object.
    if (module_object != nullptr) return Py_NewRef(module_object);

    PyRef module(PyModule_Create2(&module_definition, 1013));
    if (!module || !register_attributes(module.get())) {
        // No module of this interpreter lives on to release what was made for it.
        release_interpreter_state();
        return nullptr;
    }
    module_object = module.get();
    return module.release();
}

}  // namespace
}  // namespace quillet::python

PyMODINIT_FUNC PyInit_quillet(void) {
    return quillet::python::guarded(quillet::python::create_module);
}
