/*
 * Defines the EmailValidator type and keeps one type object in a global. Construction binds and
 * converts the options before it allocates an object to store them in. A validate_email call reads
 * the stored flag and passes it on with the text, skipping the binder for a lone plain-ASCII str.
 * The type object is built on demand, and releasing it resets the global so that the next request
 * builds another.
 */
#include "lib/email_validator_type.h"

#include <string_view>

#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/fault_barrier.h"
#include "lib/validated_email_type.h"

namespace quillet::python {
namespace {

// Only allow_smtputf8 is ever read; the other three are accepted and stored as given.
struct EmailValidatorObject {
    PyObject_HEAD
    bool allow_smtputf8;
    bool allow_quoted_local;
    bool allow_domain_literal;
    bool check_deliverability;
};

// The order is shared with the `flags` array in construct, which is indexed by slot.
constexpr const char* kConstructorParameters[] = {"allow_smtputf8", "allow_quoted_local",
                                                  "allow_domain_literal", "check_deliverability"};
constexpr ParameterTable kConstructorTable{
    "__new__", "EmailValidator", kConstructorParameters, 0, {}};

constexpr const char* kMethodParameters[] = {"email"};
// The 1 makes `email` required, so its slot is non-null once binding succeeds.
constexpr ParameterTable kMethodTable{"validate_email", "EmailValidator", kMethodParameters, 1, {}};

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyObject* {
        ArgumentSlots<kConstructorTable> given;
        if (!bind_tuple_dict(kConstructorTable, args, kwargs, given)) return nullptr;
        // Defaults in table order; an option that was not given leaves its entry untouched.
        // EmailValidator(False) changes only flags[0].
        bool flags[kConstructorTable.size()] = {true, false, false, false};
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (!convert_optional_flag_argument(given[i], kConstructorTable.positional[i],
                                                flags[i])) {
                return nullptr;
            }
        }
        // Allocation waits until every option has converted, so a refused option leaves no object
        // to free.
        allocfunc allocate = type->tp_alloc != nullptr ? type->tp_alloc : PyType_GenericAlloc;
        PyObject* self = allocate(type, 0);
        if (self == nullptr) return nullptr;
        auto* validator = reinterpret_cast<EmailValidatorObject*>(self);
        validator->allow_smtputf8 = flags[0];
        validator->allow_quoted_local = flags[1];
        validator->allow_domain_literal = flags[2];
        validator->check_deliverability = flags[3];
        return self;
    });
}

void deallocate(PyObject* self) {
    guarded_dealloc([&] {
        // An instance of a heap type owns a reference to its type. The type is read before the
        // memory is freed, and its reference is dropped last because tp_free is still reached
        // through it.
        PyTypeObject* type = Py_TYPE(self);
        type->tp_free(self);
        Py_DECREF(type);
    });
}

PyObject* validate_email_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        const bool allow_smtputf8 = reinterpret_cast<EmailValidatorObject*>(self)->allow_smtputf8;
        if (std::string_view text; lone_plain_text(args, nargs, kwnames, text)) {
            return validate_to_python(text, allow_smtputf8);
        }
        ArgumentSlots<kMethodTable> slots;
        if (!bind_fastcall(kMethodTable, args, nargs, kwnames, slots)) return nullptr;
        PyObject* email = slots[0];
        // A str subclass passes. For the argument 5 the error reads "argument 'email': 'int'
        // object cannot be converted to 'str'".
        if (!check_text_argument(email, kMethodTable.positional[0])) return nullptr;
        return validate_str_to_python(email, allow_smtputf8);
    });
}

PyMethodDef methods[] = {
    {"validate_email", as_method_routine(validate_email_method), METH_FASTCALL | METH_KEYWORDS,
     "validate_email($self, email)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_doc, const_cast<char*>("EmailValidator(allow_smtputf8=True, allow_quoted_local=False, "
                                  "allow_domain_literal=False, check_deliverability=False)\n--\n\n"
                                  "Email validator with configurable options")},
    {Py_tp_new, reinterpret_cast<void*>(construct)},
    {Py_tp_dealloc, reinterpret_cast<void*>(deallocate)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

// Owned reference; null before first use, after a release and after a failed creation, which the
// next call therefore retries.
PyObject* type_object = nullptr;

// The part before the last dot becomes the type's __module__. Without Py_TPFLAGS_BASETYPE, Python
// code cannot subclass it; instances hold no object references besides their type.
PyType_Spec type_spec = {
    "builtins.EmailValidator",
    static_cast<int>(sizeof(EmailValidatorObject)),
    0,
    Py_TPFLAGS_DEFAULT,
    slots,
};

}  // namespace

PyObject* email_validator_type() {
    if (type_object == nullptr) type_object = PyType_FromSpec(&type_spec);
    return type_object;
}

// Existing instances keep the old type alive through their own references.
void release_email_validator_type() { Py_CLEAR(type_object); }

}  // namespace quillet::python
